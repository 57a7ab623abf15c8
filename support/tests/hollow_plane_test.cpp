// Horizontal surfaces between cavity layers: the symmetric difference of two
// cavities, the points it creates on their edges, face neighbours and the
// winding fix against the walls.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "MakePlaneTri.h"
#include "PlaneTriProc.h"
#include "HollowFixtures.h"
#include "PolygonFixtures.h"
#include "support/Polygon.h"

using ClipperLib::IntPoint;
using fixtures::cavityLayer;
using fixtures::square;
using namespace support;

namespace {

const int32_t kNone = PlaneTriProc::kNoNeighbor;

double totalArea(const std::vector<int32_t>& tris, const std::vector<double>& verts)
{
    double sum = 0.0;
    for (size_t f = 0; f + 2 < tris.size(); f += 3) {
        const double* a = &verts[3 * tris[f]];
        const double* b = &verts[3 * tris[f + 1]];
        const double* c = &verts[3 * tris[f + 2]];
        sum += std::fabs((b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0])) / 2.0;
    }
    return sum;
}

// The point lies on the path's edge it names, at its ratio.
void expectOnEdge(const HollowPointInfo& p, const Path& path)
{
    ASSERT_GE(p.edgeIndex, 0);
    ASSERT_LT(p.edgeIndex, static_cast<int32_t>(path.size()));
    const IntPoint& a = path[p.edgeIndex == 0 ? path.size() - 1 : p.edgeIndex - 1];
    const IntPoint& b = path[p.edgeIndex];
    EXPECT_GT(p.ratio, 0.0);
    EXPECT_LT(p.ratio, 1.0);
    EXPECT_NEAR(p.x, a.X + p.ratio * double(b.X - a.X), 1e-3);
    EXPECT_NEAR(p.y, a.Y + p.ratio * double(b.Y - a.Y), 1e-3);
    EXPECT_EQ(p.distance2, 0.0);
}

} // namespace

TEST(HollowPlane, NeighbourSlotsTellConsistentFromInconsistentFaces)
{
    struct Case {
        const char* name;
        std::vector<int32_t> faces;
        std::vector<int32_t> slots;
    } cases[] = {
        {"consistent pair", {0, 1, 2, 2, 1, 3}, {2, kNone, kNone, 1, kNone, kNone}},
        {"inconsistent pair", {0, 1, 2, 1, 2, 3}, {-2, kNone, kNone, -1, kNone, kNone}},
        // Edges (0, 3) and (1, 0) share no vertex pair: no neighbours, though
        // 3 x 0 + 3 and 3 x 1 + 0 are the same number.
        {"edges whose keys would collide", {0, 3, 4, 1, 0, 5}, {kNone, kNone, kNone, kNone, kNone, kNone}},
        // A fan of three around vertex 0: the middle face has two neighbours.
        {"slots fill in order", {0, 1, 2, 0, 2, 3, 0, 3, 4},
         {2, kNone, kNone, 1, 3, kNone, 2, kNone, kNone}},
    };
    for (const Case& c : cases) EXPECT_EQ(PlaneTriProc::getNeighbors(c.faces, {}), c.slots) << c.name;

    // Face numbers run on from the first list into the second.
    EXPECT_EQ(PlaneTriProc::getNeighbors({0, 1, 2}, {2, 1, 3}), (std::vector<int32_t>{2, kNone, kNone, 1, kNone, kNone}));
}

TEST(HollowPlane, LargestPatchArea)
{
    // Two unit squares of two triangles each, apart, and one larger triangle.
    const std::vector<double> verts{0, 0, 0, 10, 0, 0, 10, 10, 0, 0, 10, 0, 20, 0, 0, 50, 0, 0, 20, 30, 0};
    EXPECT_DOUBLE_EQ(PlaneTriProc::getMaxSurfaceArea({0, 1, 2, 0, 2, 3}, verts), 100.0);
    EXPECT_DOUBLE_EQ(PlaneTriProc::getMaxSurfaceArea({0, 1, 2, 0, 2, 3, 4, 5, 6}, verts), 450.0);
    EXPECT_DOUBLE_EQ(PlaneTriProc::getMaxSurfaceArea({}, verts), 0.0);
}

TEST(HollowPlane, WindingFixTurnsPatchesAgainstTheirWalls)
{
    // A square floor 0-1-2-3 and the wall quads standing on its edges, wound
    // as the walls are: (top end, bottom start, top start), (bottom end,
    // bottom start, top end) along each edge, tops 4-7.
    std::vector<int32_t> walls;
    for (int32_t k = 0; k < 4; ++k) {
        const int32_t s = k, e = (k + 1) % 4;
        walls.insert(walls.end(), {e + 4, s, s + 4, e, s, e + 4});
    }
    // Counter-clockwise from above: the floor faces up into the cavity.
    const std::vector<int32_t> matching{0, 1, 2, 0, 2, 3};
    const std::vector<int32_t> against{1, 0, 2, 2, 0, 3};

    std::vector<int32_t> plane = against;
    PlaneTriProc::fixPlaneTriWinding(plane, walls);
    EXPECT_EQ(plane, matching);

    plane = matching;
    PlaneTriProc::fixPlaneTriWinding(plane, walls);
    EXPECT_EQ(plane, matching);

    // A patch that touches no wall stays as it is.
    plane = {10, 11, 12, 10, 12, 13};
    PlaneTriProc::fixPlaneTriWinding(plane, walls);
    EXPECT_EQ(plane, (std::vector<int32_t>{10, 11, 12, 10, 12, 13}));
}

TEST(HollowPlane, EqualCavitiesNeedNoSurface)
{
    HollowLayer lower = cavityLayer({square(0, 0, 10000)});
    HollowLayer upper = cavityLayer({square(0, 0, 10000)});
    MakePlaneTri plane;
    std::vector<double> verts;
    std::vector<int32_t> tris;
    EXPECT_FALSE(plane.makePlaneTri(lower, upper, verts, tris, 16e6));
    EXPECT_TRUE(tris.empty());
    EXPECT_EQ(PlaneTriProc::getMaxSurfaceArea(tris, verts), 0.0);
    // The lists are sized for the walls even so.
    ASSERT_EQ(lower.polys[0].topPoints.size(), 1u);
    ASSERT_EQ(lower.polys[0].topPoints[0].size(), 1u);
    ASSERT_EQ(upper.polys[0].bottomPoints[0].size(), 1u);
}

TEST(HollowPlane, ACavityUnderNothingIsCeiledOver)
{
    HollowLayer lower = cavityLayer({square(0, 0, 10000), fixtures::reversed(square(2000, 2000, 2000))});
    HollowLayer upper = cavityLayer({});
    MakePlaneTri plane;
    std::vector<double> verts;
    std::vector<int32_t> tris;
    EXPECT_TRUE(plane.makePlaneTri(lower, upper, verts, tris, 0.0));
    EXPECT_DOUBLE_EQ(totalArea(tris, verts), 1e8 - 4e6);
    EXPECT_TRUE(lower.polys[0].topPoints[0][0].empty());
}

TEST(HollowPlane, OverlappingCavitiesGiveTheirDifferencesAndCrossingPoints)
{
    // Equal squares, the upper one shifted diagonally: two L-shaped pieces
    // meeting at the two crossings of the square edges.
    HollowLayer lower = cavityLayer({square(0, 0, 10000)});
    HollowLayer upper = cavityLayer({square(4000, 4000, 10000)});
    MakePlaneTri plane;
    std::vector<double> verts;
    std::vector<int32_t> tris;
    ASSERT_TRUE(plane.makePlaneTri(lower, upper, verts, tris, 16e6));
    // The crossings are computed, not exact.
    EXPECT_NEAR(totalArea(tris, verts), 2.0 * (1e8 - 36e6), 1.0);
    ASSERT_EQ(plane.newVertices.size(), 2u);

    const HollowPointList& top = lower.polys[0].topPoints[0][0];
    const HollowPointList& bottom = upper.polys[0].bottomPoints[0][0];
    ASSERT_EQ(top.size(), 2u);
    ASSERT_EQ(bottom.size(), 2u);
    for (const HollowPointInfo& p : top) expectOnEdge(p, lower.polys[0].parts[0].polys[0]);
    for (const HollowPointInfo& p : bottom) expectOnEdge(p, upper.polys[0].parts[0].polys[0]);
    // The crossings are (10, 4) and (4, 10) mm in units, each once per layer.
    for (const HollowPointList* list : {&top, &bottom}) {
        std::set<std::pair<double, double>> at;
        for (const HollowPointInfo& p : *list) at.insert({std::round(p.x), std::round(p.y)});
        EXPECT_EQ(at, (std::set<std::pair<double, double>>{{4000, 10000}, {10000, 4000}}));
    }
}

TEST(HollowPlane, CoincidentVerticesAreNoCrossing)
{
    // The upper cavity shares the lower one's corner (0, 0) and runs along
    // two of its edges from there.
    HollowLayer lower = cavityLayer({square(0, 0, 10000)});
    HollowLayer upper = cavityLayer({square(0, 0, 6000)});
    MakePlaneTri plane;
    std::vector<double> verts;
    std::vector<int32_t> tris;
    ASSERT_TRUE(plane.makePlaneTri(lower, upper, verts, tris, 16e6));
    EXPECT_NEAR(totalArea(tris, verts), 1e8 - 36e6, 1e-3);
    EXPECT_TRUE(lower.polys[0].topPoints[0][0].empty());
    EXPECT_TRUE(upper.polys[0].bottomPoints[0][0].empty());
}

TEST(HollowPlane, CreatedPointsOnTheClosingEdgeCountFromTheLastPoint)
{
    MakePlaneTri plane;
    HollowLayer lower = cavityLayer({square(0, 0, 10000)});
    MakePlaneTri::initNewPointData(lower);
    const Path& path = lower.polys[0].parts[0].polys[0];
    for (int32_t i = 0; i < 4; ++i) plane.vertexRefs.push_back({&path, &lower.polys[0].topPoints[0][0], i});
    // A point a quarter of the way from point 3 (0, 10000) to point 0; the
    // weight of an end grows with the distance to the other end.
    const double at[3] = {0.0, 7500.0, 0.0};
    plane.pushNewPointInfo(at, 0, 3, 0.125, 0.375);
    // And one on edge 2, from point 1 to point 2.
    const double mid[3] = {10000.0, 4000.0, 0.0};
    plane.pushNewPointInfo(mid, 2, 1, 0.2, 0.3);
    // An end of an edge is no new point; points 0 and 2 are no edge.
    plane.pushNewPointInfo(at, 0, 3, 0.0, 0.5);
    plane.pushNewPointInfo(at, 0, 2, 0.25, 0.25);
    const HollowPointList& points = lower.polys[0].topPoints[0][0];
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0].edgeIndex, 0);
    EXPECT_DOUBLE_EQ(points[0].ratio, 0.25);
    EXPECT_EQ(points[1].edgeIndex, 2);
    EXPECT_DOUBLE_EQ(points[1].ratio, 0.4);
}
