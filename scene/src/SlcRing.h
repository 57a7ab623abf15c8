#pragma once

#include <vector>

#include <boost/geometry/geometries/point_xy.hpp>
#include <boost/geometry/geometries/ring.hpp>

#include <zrmesh/SlcData.h>

namespace graph {
namespace slcring {

// Window and contour points.
using Point = boost::geometry::model::d2::point_xy<double>;
// Counter-clockwise and closed, as outlines are once corrected.
using Ring = boost::geometry::model::ring<Point, false, true>;

// The contour as a closed ring turned counter-clockwise, so holes and
// outlines compare alike.
Ring toRing(const zrmesh::slc_contour_t& contour);
Ring toRing(const std::vector<Point>& points);
// Whether the child ring lies within the parent ring (boundary included).
// Rings of fewer than three points cover nothing and lie in nothing.
bool coveredBy(const Ring& child, const Ring& parent);
// Whether the polygon of the outer ring less the inner rings meets the box
// of the two corners (touching counts).
bool meetsBox(const Ring& outer, const std::vector<Ring>& inners, const Point& low, const Point& high);

} // namespace slcring
} // namespace graph
