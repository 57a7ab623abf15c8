#pragma once

#include <cstdint>
#include <vector>

#include <boost/geometry/geometries/point_xy.hpp>
#include <boost/geometry/geometries/ring.hpp>

#include <zrmesh/Vector3.h>

namespace graph {

using cut_point2_t = boost::geometry::model::d2::point_xy<double>;
// Counter-clockwise, closed: the outlines of an outward mesh run that way.
using cut_ring_t = boost::geometry::model::ring<cut_point2_t, false, true>;

// One closed outline of the cut, stored with its first entry repeated last.
// Entry k of both index lists is the same crossing point in its two halves.
struct cut_poly_t {
    std::vector<int32_t> pos;
    std::vector<int32_t> neg;
    cut_ring_t points; // in the plane frame, one per entry of pos
};

struct cut_poly_data_t {
    zrmesh::Vector3 origin;
    zrmesh::Vector3 xAxis;
    zrmesh::Vector3 yAxis;
    std::vector<cut_poly_t> polys; // in the order they were closed
};

} // namespace graph
