#pragma once

#include <vector>

#include <support/IntPoint.h>
#include <zrmesh/Vector3.h>

namespace graph {

// Walks text along one closed outline (a ring in units of 0.0001 mm, its
// last point joining its first). A ring position p = i + t is the point at
// fraction t of the way from point i to point i + 1; n, the point count,
// is point 0 reached again from the last point.
class LayoutFontModelRing {
public:
    // The centre (mm, at the point's height) and outward normal of each
    // character that fits, the text centred on the ring point nearest to
    // the given point (mm).
    void getModelsLayout(const support::Path& ring, const zrmesh::Vector3& point, const std::vector<float>& advances,
                         std::vector<zrmesh::Vector3>& centres, std::vector<zrmesh::Vector3>& normals) const;
    float getClosestPos(const support::Path& ring, const zrmesh::Vector3& point) const;
    // The ring started half the text length before the position.
    support::Path getAdjustedRing(const support::Path& ring, const std::vector<float>& advances, float pos) const;
    // The position reached after walking the distance (units) forward from
    // pos, and its point; n + 1 when the walk runs past the ring's end.
    float getNextPos(const support::Path& ring, ClipperLib::IntPoint& point, float pos, double distance) const;
    // Outward unit normal in the XY plane; the bisector at a corner.
    zrmesh::Vector3 getNormal(const support::Path& ring, const ClipperLib::IntPoint& point, float pos) const;
    // The bisector of two edge directions, of length scale.
    ClipperLib::IntPoint getCornerNormal2(const ClipperLib::IntPoint& d1, const ClipperLib::IntPoint& d2,
                                          float scale) const;
};

} // namespace graph
