// Bore axes from loops and arcs, and the fits and line tests behind them.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "TestMeshes.h"
#include "holes_fixtures.h"
#include "zrmesh/MeshHole.h"
#include "zrmesh/Simple3DObject.h"

using zrmesh::MeshHole;
using zrmesh::Vector3;
using Axis = MeshHole::Axis;
using Loop = MeshHole::VertexLoop;

namespace {

Loop range(int32_t first, int32_t count)
{
    Loop loop;
    for (int32_t k = 0; k < count; ++k) {
        loop.push_back(first + k);
    }
    return loop;
}

Loop reversed(Loop loop)
{
    std::reverse(loop.begin(), loop.end());
    return loop;
}

Axis axisAt(Vector3 center, Vector3 dir, float radius = 1.0f, float area = 0.0f)
{
    Axis a;
    a.center = center;
    a.dir = dir;
    a.radius = radius;
    a.area = area;
    return a;
}

TEST(HolesAxes, FlatCircularLoopPointsAlongTheFaceBesideIt)
{
    // makeCylinder: vertex 0 the bottom centre, 1 .. n the bottom ring,
    // n + 1 the top centre, n + 2 .. 2n + 1 the top ring.
    auto up = zrmesh::Simple3DObject::makeCylinder(2.0f, 5.0f, 64);
    auto down = std::make_shared<zrmesh::Mesh>(*up);
    for (Vector3& p : down->m_vertices) {
        p.z += 5.0f;
    }
    struct Case {
        const char* name;
        std::shared_ptr<zrmesh::Mesh> mesh;
        Loop loop;
        Vector3 dir;
    };
    for (const Case& c : {Case{"top rim, cap facing +Z", up, range(66, 64), Vector3(0, 0, 1)},
                          Case{"bottom rim, cap facing -Z", down, range(1, 64), Vector3(0, 0, -1)}}) {
        for (const Loop& loop : {c.loop, reversed(c.loop)}) {
            SCOPED_TRACE(c.name);
            zrtest::PreparedHole p(*c.mesh);
            p.hole.loops = {loop};
            p.hole.findAxises();
            ASSERT_EQ(p.hole.loopAxes.size(), 1u);
            zrtest::expectNear(p.hole.loopAxes[0].center, Vector3(0, 0, 5), 1e-5f);
            zrtest::expectNear(p.hole.loopAxes[0].dir, c.dir, 1e-6f);
            EXPECT_EQ(p.hole.axisLoopIds, std::vector<int32_t>{0});
        }
    }
}

TEST(HolesAxes, LoopsWithoutAnAxis)
{
    auto cube = zrtest::makeCube(2.0f);
    zrtest::PreparedHole p(*cube);
    // The top square (corners turn by 90 degrees), a line, two vertices.
    p.hole.loops = {{4, 5, 7, 6}, {0, 1, 0}, {0, 1}};
    p.hole.findAxises();
    EXPECT_TRUE(p.hole.loopAxes.empty());
}

// A tube whose upper rims are bent into a saddle, so their loops are not flat.
std::shared_ptr<zrmesh::Mesh> saddleTube(int segments)
{
    auto tube = zrmesh::Simple3DObject::makeDisk(1.0f, 1.5f, 4.0f, segments);
    for (int k = 0; k < segments; ++k) {
        double a = 2.0 * M_PI * k / segments;
        for (int ring : {2, 3}) {
            tube->m_vertices[static_cast<size_t>(ring * segments + k)].z += static_cast<float>(0.3 * std::cos(2 * a));
        }
    }
    tube->generateNormal();
    return tube;
}

TEST(HolesAxes, BentLoopAroundABoreFollowsItsWall)
{
    auto tube = saddleTube(32);
    zrtest::PreparedHole p(*tube);
    // The inner upper rim (ring 4) and the outer one (ring 3), whose faces
    // look away from the axis as a peg's do.
    p.hole.loops = {range(96, 32), range(64, 32)};
    const Loop inner = p.hole.loops[0];
    p.hole.findAxises();
    ASSERT_EQ(p.hole.loopAxes.size(), 1u);
    EXPECT_EQ(p.hole.axisLoopIds, std::vector<int32_t>{0});
    const Axis& a = p.hole.loopAxes[0];
    // Along the wall edges, which run down from the rim.
    zrtest::expectNear(a.dir, Vector3(0, 0, -1), 1e-5f);
    EXPECT_NEAR(a.center.x, 0.0f, 1e-5f);
    EXPECT_NEAR(a.center.y, 0.0f, 1e-5f);
    EXPECT_NEAR(a.center.z, tube->m_vertices[96].z, 1e-5f);
    // The loop's own side is the wall already: it stays as it was.
    EXPECT_EQ(p.hole.loops[0], inner);
    EXPECT_GE(p.hole.edgeFaceMap.at(inner[0], inner[1]), 192);
}

TEST(HolesAxes, DuplicateLoopAxesAreThinned)
{
    struct Case {
        const char* name;
        std::vector<Axis> axes;
        size_t kept;
        Vector3 average;
    };
    const Vector3 z(0, 0, 1);
    const Case cases[] = {
        {"0.05 mm apart", {axisAt({0, 0, 0}, z), axisAt({0.05f, 0, 3}, z)}, 1, z},
        {"0.2 mm apart", {axisAt({0, 0, 0}, z), axisAt({0.2f, 0, 3}, z)}, 2, z},
        {"one line, opposite senses", {axisAt({0, 0, 0}, z), axisAt({0, 0, 3}, -z)}, 2, Vector3()},
        {"apart in one cluster, close to a dropped one",
         {axisAt({0, 0, 0}, z), axisAt({0.08f, 0, 0}, z), axisAt({0.16f, 0, 0}, z)},
         1,
         z},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zrtest::BareHole bare;
        MeshHole& hole = bare.hole;
        hole.loopAxes = c.axes;
        hole.calcLoopAxisAveDir();
        EXPECT_EQ(hole.loopAxes.size(), c.kept);
        EXPECT_EQ(hole.loopAxes[0].center, c.axes[0].center);
        zrtest::expectNear(hole.loopAxisDir, c.average, 0.0f);
    }
}

TEST(HolesAxes, ArcAxesAgreeOnOneSense)
{
    const Vector3 z(0, 0, 1), x(1, 0, 0);
    struct Case {
        const char* name;
        std::vector<Axis> axes;
        Vector3 average;
        std::vector<Vector3> dirsAfter;
    };
    const Case cases[] = {
        // Coaxial, opposite and alone: their sum is nothing.
        {"coaxial pair", {axisAt({0, 0, 0}, z, 2), axisAt({0, 0, 1}, -z, 2)}, Vector3(), {z, -z}},
        // With a thinner cross axis the pair settles on the weightier sense.
        {"cross partner, +Z heavier",
         {axisAt({0, 0, 0}, z, 2, 5), axisAt({0, 0, 1}, -z, 2, 3), axisAt({0, 0, 0.5f}, x, 1, 9)},
         z,
         {z, z, x}},
        {"cross partner, equal weight",
         {axisAt({0, 0, 0}, z, 2, 4), axisAt({0, 0, 1}, -z, 2, 4), axisAt({0, 0, 0.5f}, x, 1, 9)},
         -z,
         {-z, -z, x}},
        // A lone axis counts wherever it stands, the last one too.
        {"single axis", {axisAt({0, 0, 0}, x, 1)}, x, {x}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zrtest::BareHole bare;
        MeshHole& hole = bare.hole;
        hole.linkAxes = c.axes;
        testing::internal::CaptureStdout();
        hole.calcLinkAxisAveDir();
        std::string out = testing::internal::GetCapturedStdout();
        zrtest::expectNear(hole.linkAxisDir, c.average, 1e-6f);
        ASSERT_EQ(hole.linkAxes.size(), c.dirsAfter.size());
        for (size_t k = 0; k < c.dirsAfter.size(); ++k) {
            zrtest::expectNear(hole.linkAxes[k].dir, c.dirsAfter[k], 0.0f);
        }
        EXPECT_NE(out.find("]: main dir:"), std::string::npos);
    }
}

TEST(HolesAxes, PlaneAndCircleFits)
{
    Vector3 normal(9, 9, 9);
    EXPECT_TRUE(MeshHole::fitPlane({{0, 0, 1}, {1, 0, 1}, {0, 1, 1}}, normal));
    zrtest::expectNear(normal, Vector3(0, 0, -1), 0.0f);
    normal = Vector3(9, 9, 9);
    EXPECT_FALSE(MeshHole::fitPlane({{1, 0, 0}, {1, 1, 0}, {1, 0, 1}, {1, 2, 3}}, normal));
    zrtest::expectNear(normal, Vector3(9, 9, 9), 0.0f);

    // A quarter circle of radius 3 round (1, 2).
    std::vector<Vector3> arc;
    float length = 0.0f;
    for (int k = 0; k <= 12; ++k) {
        double a = 0.5 * M_PI * k / 12.0;
        arc.emplace_back(static_cast<float>(1.0 + 3.0 * std::cos(a)), static_cast<float>(2.0 + 3.0 * std::sin(a)), 4.0f);
        if (k > 0) {
            length += arc[static_cast<size_t>(k)].distance(arc[static_cast<size_t>(k) - 1]);
        }
    }
    Vector3 center;
    float radius = 0, err = 1, angle = 0;
    ASSERT_TRUE(MeshHole::fitCircle(arc, center, radius, err, angle));
    zrtest::expectNear(center, Vector3(1, 2, 4), 1e-4f);
    EXPECT_NEAR(radius, 3.0f, 1e-4f);
    EXPECT_NEAR(err, 0.0f, 1e-4f);
    EXPECT_NEAR(angle, length / radius, 1e-6f);

    // Points on one line have no circle; nothing is written.
    radius = 7.0f;
    EXPECT_FALSE(MeshHole::fitCircle({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, center, radius, err, angle));
    EXPECT_EQ(radius, 7.0f);
}

TEST(HolesAxes, CylinderFitOfATubeWall)
{
    // The inner wall band of a disk: an open tube along Z.
    auto tube = zrmesh::Simple3DObject::makeDisk(1.0f, 1.5f, 4.0f, 32);
    std::vector<int32_t> wall(tube->m_indices.begin() + 192 * 3, tube->m_indices.end());
    Vector3 dir;
    MeshHole::calcMinProjectionDir(tube->m_vertices, wall, dir);
    zrtest::expectNear(dir, Vector3(0, 0, 1), 0.0f);

    zrtest::PreparedHole p(*tube);
    std::set<int32_t> wallFaces;
    for (int32_t f = 192; f < 256; ++f) {
        wallFaces.insert(f);
    }
    MeshHole::Cylinder c;
    ASSERT_TRUE(p.hole.fitSubMeshByCylinder(wallFaces, c));
    zrtest::expectNear(c.dir, Vector3(0, 0, 1), 0.0f);
    EXPECT_NEAR(c.radius, 1.0f, 1e-4f);
    EXPECT_LT(c.maxErr, 1e-4f);
    EXPECT_NEAR(c.length, 4.0f, 1e-5f);
    EXPECT_NEAR(c.center.x, 0.0f, 1e-5f);
    EXPECT_NEAR(c.center.y, 0.0f, 1e-5f);
}

TEST(HolesAxes, CylinderFitWithoutACircleSaysSo)
{
    // A strip in the plane x = 1: seen along Z its corners lie on a line.
    std::vector<Vector3> strip = {{1, 0, 0}, {1, 1, 0}, {1, 0, 1}, {1, 1, 1}};
    std::vector<int32_t> faces = {0, 1, 2, 1, 3, 2};
    MeshHole::Cylinder c;
    c.radius = 5.0f;
    EXPECT_FALSE(MeshHole::fitMeshByCylinder(strip, faces, c));
    EXPECT_EQ(c.radius, 0.0f);
    EXPECT_EQ(c.maxErr, FLT_MAX);
    zrtest::expectNear(c.center, Vector3(1, 0.5f, 0.5f), 1e-6f);
}

TEST(HolesAxes, LineTests)
{
    // The triangle lies behind the line's point: still a crossing.
    Vector3 hit;
    ASSERT_TRUE(MeshHole::isLineIntersectWithTriangle({0.2f, 0.2f, 5}, {0, 0, 1}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0},
                                                      hit));
    zrtest::expectNear(hit, Vector3(0.2f, 0.2f, 0), 1e-6f);
    EXPECT_FALSE(MeshHole::isLineIntersectWithTriangle({2, 2, 5}, {0, 0, 1}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, hit));
    EXPECT_FALSE(MeshHole::isLineIntersectWithTriangle({0.2f, 0.2f, 5}, {1, 0, 0}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0},
                                                       hit));

    EXPECT_NEAR(MeshHole::lineDistanceSquared({0, 0, 0}, {1, 0, 0}, {5, 2, 3}, {0, 0, 1}), 4.0f, 1e-6f);
    EXPECT_NEAR(MeshHole::lineDistanceSquared({0, 0, 0}, {1, 0, 0}, {5, 3, 4}, {-1, 0, 0}), 25.0f, 1e-5f);
    EXPECT_NEAR(MeshHole::lineDistanceSquared2({0, 0, 0}, {1, 0, 0}, {5, 2, 3}, {0, 0, 1}), 4.0f, 1e-6f);
    zrtest::expectNear(MeshHole::projectToRay({3, 4, 5}, {1, 0, 0}, {0, 1, 0}), Vector3(1, 4, 0), 0.0f);

    // Nearest crossing of the mesh, in both directions of the line.
    auto cube = zrtest::makeCube(2.0f, Vector3(0, 0, 0));
    zrtest::PreparedHole p(*cube);
    ASSERT_TRUE(p.hole.getIntersectWithLine({1, 1, 1.6f}, {0, 0, 1}, hit));
    zrtest::expectNear(hit, Vector3(1, 1, 2), 1e-6f);
    ASSERT_TRUE(p.hole.getIntersectWithLine({1, 1, 0.4f}, {0, 0, 1}, hit));
    zrtest::expectNear(hit, Vector3(1, 1, 0), 1e-6f);
    EXPECT_FALSE(p.hole.getIntersectWithLine({5, 5, 0}, {0, 0, 1}, hit));
    // Empty along the axis as far as twice the chain's axial span.
    EXPECT_TRUE(p.hole.isHoleAxis({5, 5, 0}, {0, 0, 1}, {0, 1, 3}));
    EXPECT_FALSE(p.hole.isHoleAxis({1, 1, 1.6f}, {0, 0, 1}, {0, 4}));
    EXPECT_TRUE(p.hole.isHoleAxis({1, 1, 1.6f}, {0, 0, 1}, {0, 1}));

    // The top square winds round a vertical line through it, not round one
    // beside it.
    Loop top = {4, 5, 7, 6, 4};
    EXPECT_TRUE(p.hole.isLoopAroundAxis(top, {1, 1, 0}, {0, 0, 1}));
    EXPECT_TRUE(p.hole.isLoopAroundAxis(reversed(top), {1, 1, 0}, {0, 0, 1}));
    EXPECT_FALSE(p.hole.isLoopAroundAxis(top, {3, 1, 0}, {0, 0, 1}));
    EXPECT_TRUE(p.hole.isLoopAroundAxis({4, 5}, {3, 1, 0}, {0, 0, 1}));
}

} // namespace
