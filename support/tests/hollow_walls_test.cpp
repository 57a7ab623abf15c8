// Wall strips along the cavity edges, the neighbour points they pass
// through, and the welding of each batch into the output mesh.
#include <gtest/gtest.h>

#include "HollowMesh.h"
#include "InsertPolyPoints.h"
#include "HollowFixtures.h"
#include "PolygonFixtures.h"
#include "support/Polygon.h"

using ClipperLib::IntPoint;
using fixtures::cavityLayer;
using fixtures::square;
using zrmesh::Vector3;
using namespace support;

namespace {

HollowPointInfo at(double x, double y, double ratio, int32_t edge = 1)
{
    HollowPointInfo p;
    p.x = x;
    p.y = y;
    p.edgeIndex = edge;
    p.ratio = ratio;
    return p;
}

} // namespace

TEST(HollowWalls, StripsZipTheTopAndBottomPointsOfAnEdge)
{
    struct Case {
        const char* name;
        HollowPointList top;
        HollowPointList bottom;
        // Pending vertex numbers: the strip appends its points in the order
        // it takes them, starting with top[0] and bottom[0].
        std::vector<int32_t> triangles;
    } cases[] = {
        {"one quad", {at(0, 0, 0), at(10000, 0, 1)}, {at(0, 0, 0), at(10000, 0, 1)}, {2, 1, 0, 3, 1, 2}},
        {"fan from the bottom start",
         {at(0, 0, 0), at(3000, 0, 0.3), at(6000, 0, 0.6), at(10000, 0, 1)},
         {at(0, 0, 0), at(10000, 0, 1)},
         {2, 1, 0, 3, 1, 2, 4, 1, 3, 5, 1, 4}},
        {"equal ratios: the top first",
         {at(0, 0, 0), at(5000, 0, 0.5), at(10000, 0, 1)},
         {at(0, 0, 0), at(5000, 0, 0.5), at(10000, 0, 1)},
         {2, 1, 0, 3, 1, 2, 4, 3, 2, 5, 3, 4}},
    };
    for (const Case& c : cases) {
        HollowMesh mesh;
        mesh.makeSideUnitMesh(c.top, c.bottom, 2.0f, 1.0f);
        EXPECT_EQ(mesh.pendingSideIndices, c.triangles) << c.name;
        ASSERT_EQ(mesh.pendingVertices.size(), c.top.size() + c.bottom.size()) << c.name;
        EXPECT_EQ(mesh.pendingVertices[0], Vector3(0, 0, 2.0f));
        EXPECT_EQ(mesh.pendingVertices[1], Vector3(0, 0, 1.0f));
    }

    // The first quad faces left of the edge seen from above (+y here).
    HollowMesh mesh;
    mesh.makeSideUnitMesh(cases[0].top, cases[0].bottom, 2.0f, 1.0f);
    const auto& v = mesh.pendingVertices;
    const auto& t = mesh.pendingSideIndices;
    for (size_t f = 0; f < t.size(); f += 3) {
        const Vector3 n = (v[t[f + 1]] - v[t[f]]).crossProduct(v[t[f + 2]] - v[t[f]]);
        EXPECT_GT(n.y, 0.0f);
        EXPECT_EQ(n.x, 0.0f);
        EXPECT_EQ(n.z, 0.0f);
    }
}

TEST(HollowWalls, SidePointsOfOneEdgeAreSortedWithItsEnds)
{
    const Path path = square(0, 0, 10000);
    const HollowPointList list{at(10000, 6000, 0.6, 2), at(5000, 0, 0.5, 1), at(10000, 2000, 0.2, 2)};
    const HollowPointList points = HollowMesh::getSidePoints(list, path, 1, 2);
    ASSERT_EQ(points.size(), 4u);
    EXPECT_EQ(points[0].x, 10000.0);
    EXPECT_EQ(points[0].y, 0.0);
    EXPECT_EQ(points[0].ratio, 0.0);
    EXPECT_EQ(points[1].ratio, 0.2);
    EXPECT_EQ(points[2].ratio, 0.6);
    EXPECT_EQ(points[3].y, 10000.0);
    EXPECT_EQ(points[3].ratio, 1.0);
    for (const HollowPointInfo& p : points) EXPECT_EQ(p.edgeIndex, 2);
}

TEST(HollowWalls, SegmentDistances)
{
    struct Case {
        IntPoint a, b, p;
        double distance2;
        double ratio;
    } cases[] = {
        {{0, 0}, {10, 0}, {4, 0}, 0.0, 0.4},
        {{0, 0}, {10, 0}, {4, 3}, 9.0, 0.4},
        {{0, 0}, {10, 0}, {-3, 4}, 25.0, -0.3},
        {{0, 0}, {10, 0}, {13, 4}, 25.0, 1.3},
        {{0, 0}, {0, 0}, {3, 4}, 25.0, 0.0},
    };
    for (const Case& c : cases) {
        double ratio = -9.0;
        EXPECT_DOUBLE_EQ(InsertPolyPoints::segmentDistPoint2(c.a, c.b, c.p, ratio), c.distance2);
        EXPECT_DOUBLE_EQ(ratio, c.ratio);
    }
}

TEST(HollowWalls, NeighbourVerticesOnAnEdgeJoinItsPoints)
{
    HollowLayer lower = cavityLayer({square(0, 0, 10000)});
    // On edge 1 (y = 0) of the lower square: the upper path's (4000, 0);
    // (10000, 10000) is a vertex of both; (7000, 1) lies a unit off edge 1.
    HollowLayer upper = cavityLayer({{{4000, 0}, {10000, 10000}, {7000, 1}}});
    InsertPolyPoints::insertNewPoints(lower, false, upper);
    ASSERT_EQ(lower.polys[0].topPoints.size(), 1u);
    ASSERT_EQ(lower.polys[0].topPoints[0].size(), 1u);
    const HollowPointList& top = lower.polys[0].topPoints[0][0];
    ASSERT_EQ(top.size(), 1u);
    EXPECT_EQ(top[0].x, 4000.0);
    EXPECT_EQ(top[0].y, 0.0);
    EXPECT_EQ(top[0].edgeIndex, 1);
    EXPECT_DOUBLE_EQ(top[0].ratio, 0.4);
    EXPECT_LT(top[0].distance2, 1e-12);
    // The bottom lists are not touched.
    EXPECT_TRUE(lower.polys[0].bottomPoints.empty());

    // An entry at the same place stays unless the new one is closer.
    HollowPointList points{at(4000, 0, 0.4, 1)};
    points[0].distance2 = 0.0;
    InsertPolyPoints::insertEdgePoints({{4000, 0}}, {0, 0}, {10000, 0}, points, 1);
    EXPECT_EQ(points.size(), 1u);
    points[0].distance2 = 1e-13;
    points[0].ratio = 0.7;
    InsertPolyPoints::insertEdgePoints({{4000, 0}}, {0, 0}, {10000, 0}, points, 1);
    ASSERT_EQ(points.size(), 1u);
    EXPECT_DOUBLE_EQ(points[0].ratio, 0.4);
}

TEST(HollowWalls, BatchesWeldToTheBatchBeforeOnly)
{
    HollowMesh builder;
    zrmesh::Mesh mesh;
    auto push = [&](std::vector<Vector3> points) {
        for (const Vector3& p : points) builder.pushVertex(p.x * 10000.0, p.y * 10000.0, p.z);
    };
    const Vector3 a(0, 0, 1), b(1, 0, 1), c(0, 1, 1), d(1, 1, 1);
    // One batch: a repeated vertex becomes one, a sliver is dropped.
    push({a, b, c, a, d});
    builder.pendingPlaneIndices = {0, 1, 2};
    builder.pendingSideIndices = {3, 1, 4, 0, 3, 2};
    builder.dumpMesh(mesh);
    EXPECT_EQ(mesh.m_vertices, (std::vector<Vector3>{a, b, c, d}));
    EXPECT_EQ(builder.planeTriangles, (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(builder.sideTriangles, (std::vector<int32_t>{0, 1, 3}));
    EXPECT_TRUE(builder.pendingVertices.empty());
    EXPECT_TRUE(builder.pendingKeys.empty());
    EXPECT_TRUE(builder.pendingSideIndices.empty());

    // The next batch reuses d; the one after that no longer sees a.
    const Vector3 e(2, 2, 2), f(3, 3, 3);
    push({d, e, f});
    builder.pendingSideIndices = {0, 1, 2};
    builder.dumpMesh(mesh);
    EXPECT_EQ(mesh.m_vertices.size(), 6u);
    EXPECT_EQ(builder.sideTriangles, (std::vector<int32_t>{0, 1, 3, 3, 4, 5}));
    push({a, e, f});
    builder.pendingSideIndices = {0, 1, 2};
    builder.dumpMesh(mesh);
    EXPECT_EQ(mesh.m_vertices.size(), 7u);
    EXPECT_EQ(mesh.m_vertices.back(), a);
    EXPECT_EQ(builder.sideTriangles, (std::vector<int32_t>{0, 1, 3, 3, 4, 5, 6, 4, 5}));
}

TEST(HollowWalls, PointsApartStayApartThoughTheirFloatsAgree)
{
    // Two points 0.002 units apart on two edges that nearly meet: the same
    // float, yet two vertices, so that the two walls stay apart.
    HollowMesh builder;
    zrmesh::Mesh mesh;
    builder.pushVertex(32654.6090, -112744.6837, 2.0f);
    builder.pushVertex(32654.6089, -112744.6819, 2.0f);
    ASSERT_EQ(builder.pendingVertices[0], builder.pendingVertices[1]);
    builder.dumpMesh(mesh);
    EXPECT_EQ(mesh.m_vertices.size(), 2u);
}

TEST(HollowWalls, APlaneIsBuiltOnlyWhereACavityIs)
{
    HollowMesh builder;
    builder.minPlaneArea = 16000000;
    HollowLayer none;
    HollowLayer other;
    EXPECT_FALSE(builder.makePlaneMesh(none, other, 1.0f));
    EXPECT_TRUE(builder.pendingVertices.empty());

    // A floor: its vertices sit at the height given, in mm, the upper
    // layer's contour fed backwards.
    HollowLayer floor = cavityLayer({square(10000, 20000, 30000)});
    ASSERT_TRUE(builder.makePlaneMesh(none, floor, 0.6f));
    EXPECT_EQ(builder.pendingPlaneIndices.size(), 6u);
    ASSERT_EQ(builder.pendingVertices.size(), 4u);
    EXPECT_EQ(builder.pendingVertices[0], Vector3(1.0f, 5.0f, 0.6f));
    EXPECT_EQ(builder.pendingVertices[3], Vector3(1.0f, 2.0f, 0.6f));
    // The walls above it have their lists.
    ASSERT_EQ(floor.polys[0].bottomPoints.size(), 1u);
    EXPECT_TRUE(floor.polys[0].bottomPoints[0][0].empty());
}
