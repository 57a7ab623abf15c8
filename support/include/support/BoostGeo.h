#pragma once

#include "support/IntPoint.h"

namespace support {

// Operations between polylines and polygons on integer paths. A polygon is
// a path list: the outer boundary (positive area) and then its holes
// (negative area). The empty-input and centroid exceptions of
// boost.geometry pass through as noted.
class BoostGeo {
public:
    // Appends the pieces of the polyline outside the polygon; the whole
    // polyline when the polygon is empty.
    static void diffLinestrPolys(const Path& polyline, const Paths& polygon, Paths& out);
    // Replaces out by the pieces of the polylines outside the polygon; out
    // may be the polylines' own list.
    static void diffLinestrsPolys(const Paths& polylines, const Paths& polygon, Paths& out);
    // Length-weighted centroid; (0, 0) for a polyline of zero length. Throws
    // boost::geometry::centroid_exception for no points.
    static ClipperLib::IntPoint getLinestrCentroid(const Path& polyline);
    // 0 when they intersect or touch. Throws
    // boost::geometry::empty_input_exception for an argument without points.
    static double getPolysPolysDist(const Paths& a, const Paths& b);
    // 0 inside a ring of at least three points, else the distance to its
    // edges (closing edge included). Throws empty_input_exception for an
    // empty ring.
    static double getRingPointDist(const Path& ring, const ClipperLib::IntPoint& p);
    // No point of inner lies outside outer.
    static bool isCoveredByRing(const Path& inner, const Path& outer);
};

} // namespace support
