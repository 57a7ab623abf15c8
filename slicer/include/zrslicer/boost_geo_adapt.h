#pragma once
// Boost.Geometry's view of the engine's paths. Heavy: include it only where
// Boost.Geometry algorithms run.

#include "zrslicer/polygon_types.h"

#include <boost/geometry.hpp>
#include <boost/geometry/geometries/register/multi_linestring.hpp>
#include <boost/geometry/geometries/register/point.hpp>

#include <cstddef>
#include <vector>

BOOST_GEOMETRY_REGISTER_POINT_2D(ClipperLib::IntPoint, ClipperLib::cInt, boost::geometry::cs::cartesian, X, Y)

namespace zrslicer {

// Read-only line string over one path, so Boost reads it without a copy.
struct linestr_ptr_t {
  using value_type = IntPoint;
  using const_iterator = Path::const_iterator;
  using iterator = const_iterator;
  using size_type = std::size_t;
  using difference_type = std::ptrdiff_t;

  const Path* path = nullptr;

  linestr_ptr_t() = default;
  explicit linestr_ptr_t(const Path& p) : path(&p) {}
  const_iterator begin() const { return path->begin(); }
  const_iterator end() const { return path->end(); }
  size_type size() const { return path->size(); }
  bool empty() const { return path->empty(); }
};

using multi_linestr_ptr_t = std::vector<linestr_ptr_t>;

namespace bg_model = boost::geometry::model;
using bg_linestr_t = bg_model::linestring<IntPoint>;
using bg_multi_linestr_t = bg_model::multi_linestring<bg_linestr_t>;
using bg_ring_t = bg_model::ring<IntPoint, false, false>;        // counter-clockwise, open
using bg_poly_t = bg_model::polygon<IntPoint, false, false>;     // counter-clockwise, open
using bg_multi_point_t = bg_model::multi_point<IntPoint>;

// One view per path; the paths must outlive the views.
multi_linestr_ptr_t paths_2_multi_linestr(const Polygons& polys);
// Moves every line string of `lines` onto the end of `polys`.
void paths_append_bg_multi_linestr(Polygons& polys, bg_multi_linestr_t& lines);

}  // namespace zrslicer

namespace boost {
namespace geometry {
namespace traits {
template <>
struct tag<zrslicer::linestr_ptr_t> {
  using type = linestring_tag;
};
}  // namespace traits
}  // namespace geometry
}  // namespace boost

BOOST_GEOMETRY_REGISTER_MULTI_LINESTRING(zrslicer::multi_linestr_ptr_t)
