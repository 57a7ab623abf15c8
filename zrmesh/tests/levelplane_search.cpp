#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "TestMeshes.h"
#include "topo_fixtures.h"
#include "zrmesh/HalfEdgeMesh.h"
#include "zrmesh/Math.h"
#include "zrmesh/Matrix3.h"
#include "zrmesh/MeshLevel.h"

using namespace zrmesh;
using zrtest::makeBox;
using zrtest::weld;

namespace {

bool levelPlane(const Mesh& mesh, Plane& plane)
{
    HalfEdgeMesh topo(mesh.m_vertices, mesh.m_indices);
    return MeshLevel::getLevelPlane(topo, mesh.m_normals, plane);
}

Matrix3 rotationY(float degrees)
{
    Matrix3 r;
    r.fromAngleAxis(Vector3::unitY, degrees * Math::deg2Rad);
    return r;
}

// The same faces in another order.
std::shared_ptr<Mesh> shuffledFaces(const Mesh& mesh, unsigned seed)
{
    std::vector<uint32_t> order(mesh.faceCount());
    for (uint32_t f = 0; f < order.size(); ++f) {
        order[f] = f;
    }
    std::mt19937 rng(seed);
    std::shuffle(order.begin(), order.end(), rng);
    auto out = std::make_shared<Mesh>(mesh);
    out->m_indices.clear();
    for (uint32_t f : order) {
        out->m_indices.insert(out->m_indices.end(), mesh.m_indices.begin() + 3 * f, mesh.m_indices.begin() + 3 * f + 3);
    }
    out->generateNormal();
    return out;
}

MeshLevel::PlaneInfo region(float nz, float d, float area)
{
    const float nx = std::sqrt(1.0f - nz * nz);
    return MeshLevel::PlaneInfo{Plane(Vector3(nx, 0.0f, nz), d), area};
}

} // namespace

TEST(LevelPlane, CubeLiesOnItsBottom)
{
    auto cube = zrtest::makeCube(10.0f);
    HalfEdgeMesh topo(cube->m_vertices, cube->m_indices);

    std::vector<MeshLevel::PlaneInfo> planes;
    MeshLevel::getPlanes(topo, cube->m_normals, planes);
    ASSERT_EQ(planes.size(), 6u);
    for (const auto& p : planes) {
        EXPECT_FLOAT_EQ(p.area, 100.0f);
    }
    MeshLevel::selLargePlanes(planes);
    MeshLevel::mergePlanes(planes);
    ASSERT_EQ(planes.size(), 6u);
    ASSERT_EQ(MeshLevel::findLevelPlane(topo, planes), 0u);
    EXPECT_FLOAT_EQ(planes[0].area, 150.0f);

    Plane plane(Vector3(9, 9, 9), 9.0f);
    ASSERT_TRUE(levelPlane(*cube, plane));
    zrtest::expectNear(plane.normal, Vector3::negativeUnitZ);
    EXPECT_NEAR(plane.d, 0.0f, 1e-6f);
}

struct TiltCase {
    std::string name;
    Vector3 size;
    float tiltDegrees; // about +Y
    Vector3 expected;  // normal before the tilt
};

// Boxes lie on a face: the largest after weighting straight-down faces by
// 1.5, and of faces within 5 % of each other the one facing furthest down.
TEST(LevelPlane, BoxesAndTiltedBoxes)
{
    const TiltCase cases[] = {
        {"down face weighted past a larger side", Vector3(10, 10, 14), 0.0f, Vector3::negativeUnitZ},
        {"down face on a near tie", Vector3(10, 10, 14.5f), 0.0f, Vector3::negativeUnitZ},
        {"side beyond the weighting", Vector3(10, 11, 16), 0.0f, Vector3::negativeUnitX},
        // Tilted, nothing faces straight down; the four sides tie and the +x
        // side has turned furthest down.
        {"tilted box, tie among the sides", Vector3(10, 10, 16), 10.0f, Vector3::unitX},
        {"tilted flat plate", Vector3(30, 20, 5), 35.0f, Vector3::negativeUnitZ},
        {"plate tilted past the vertical", Vector3(30, 20, 5), 120.0f, Vector3::unitZ},
    };
    for (const auto& c : cases) {
        auto box = makeBox(Vector3(-1, -2, 0), c.size);
        const Matrix3 tilt = rotationY(c.tiltDegrees);
        zrtest::rotate(*box, tilt);
        Plane plane;
        ASSERT_TRUE(levelPlane(*box, plane)) << c.name;
        Vector3 expected = tilt * c.expected;
        zrtest::expectNear(plane.normal, expected, 1e-5f);
        for (const auto& v : box->m_vertices) {
            EXPECT_LE(plane.getDistance(v), 0.005f) << c.name;
        }
        // The answer does not depend on the order of the faces.
        for (unsigned seed = 1; seed <= 3; ++seed) {
            Plane again;
            ASSERT_TRUE(levelPlane(*shuffledFaces(*box, seed), again));
            zrtest::expectNear(again.normal, expected, 1e-5f);
            EXPECT_NEAR(again.d, plane.d, 1e-4f) << c.name;
        }
    }
}

// A plate with a peg hanging below it: its large bottom has the peg in
// front of it, so the model lies on its top instead.
TEST(LevelPlane, RegionWithTheModelInFrontIsSkipped)
{
    auto mesh = weld({makeBox(Vector3(0, 0, 0), Vector3(40, 40, 2)), makeBox(Vector3(18, 18, -30), Vector3(5, 5, 30))});
    Plane plane;
    ASSERT_TRUE(levelPlane(*mesh, plane));
    zrtest::expectNear(plane.normal, Vector3::unitZ);
    EXPECT_NEAR(plane.d, -2.0f, 1e-5f);
}

// Three crossed bars: every large face has another bar in front of it and
// the bar ends (the only supporting faces) are too small to count.
TEST(LevelPlane, NoPlaneLeavesTheOutputUnchanged)
{
    auto jack = weld({makeBox(Vector3(-20, -2, -2), Vector3(40, 4, 4)), makeBox(Vector3(-2, -20, -2), Vector3(4, 40, 4)),
                      makeBox(Vector3(-2, -2, -20), Vector3(4, 4, 40))});
    Plane plane(Vector3(1, 2, 3), 4.0f);
    EXPECT_FALSE(levelPlane(*jack, plane));
    EXPECT_EQ(plane.normal, Vector3(1, 2, 3));
    EXPECT_EQ(plane.d, 4.0f);

    // Too few normals for the facets is refused, not read past.
    auto cube = zrtest::makeCube(10.0f);
    cube->m_normals.pop_back();
    EXPECT_FALSE(levelPlane(*cube, plane));
    EXPECT_EQ(plane.d, 4.0f);

    // A vertex that is not a number spoils only the faces that use it.
    auto spoilt = zrtest::makeCube(10.0f);
    spoilt->m_vertices[7] = Vector3(std::nanf(""), 0.0f, 0.0f);
    spoilt->generateNormal();
    ASSERT_TRUE(levelPlane(*spoilt, plane));
    zrtest::expectNear(plane.normal, Vector3::negativeUnitZ);
}

TEST(LevelPlane, CoplanarRegionsMerge)
{
    auto mesh = weld({makeBox(Vector3(0, 0, 0), Vector3(10, 10, 10)), makeBox(Vector3(20, 0, 0), Vector3(10, 10, 10))});
    HalfEdgeMesh topo(mesh->m_vertices, mesh->m_indices);
    std::vector<MeshLevel::PlaneInfo> planes;
    MeshLevel::getPlanes(topo, mesh->m_normals, planes);
    EXPECT_EQ(planes.size(), 12u);
    MeshLevel::mergePlanes(planes);
    // Bottoms, tops and both long sides join; the x ends stay apart.
    ASSERT_EQ(planes.size(), 8u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(planes[i].area, 200.0f);
    }
    EXPECT_FLOAT_EQ(planes[4].area, 100.0f);
}

// A strip bent 0.1 degree per quad: neighbours agree within 0.99999, so a
// region that compared with its neighbour would swallow the whole strip;
// compared with the seed, each region spans about 0.25 degree.
TEST(LevelPlane, RegionsFollowTheSeedNotTheirNeighbour)
{
    Mesh strip;
    const int quads = 20;
    const float radius = 100.0f;
    for (int i = 0; i <= quads; ++i) {
        const float angle = static_cast<float>(i) * 0.1f * Math::deg2Rad;
        const float x = radius * std::sin(angle);
        const float z = radius * (1.0f - std::cos(angle));
        strip.m_vertices.emplace_back(x, 0.0f, z);
        strip.m_vertices.emplace_back(x, 1.0f, z);
    }
    for (uint32_t i = 0; i < quads; ++i) {
        const uint32_t a = 2 * i;
        strip.m_indices.insert(strip.m_indices.end(), {a, a + 2, a + 3, a, a + 3, a + 1});
    }
    strip.generateNormal();
    for (size_t f = 2; f < strip.m_normals.size(); ++f) {
        ASSERT_GT(strip.m_normals[f].dotProduct(strip.m_normals[f - 2]), 0.99999f);
    }
    HalfEdgeMesh topo(strip.m_vertices, strip.m_indices);
    std::vector<MeshLevel::PlaneInfo> planes;
    MeshLevel::getPlanes(topo, strip.m_normals, planes);
    EXPECT_GE(planes.size(), 5u);
    EXPECT_LE(planes.size(), 10u);
    double total = 0.0;
    for (const auto& p : planes) {
        total += p.area;
    }
    EXPECT_NEAR(total, strip.calcMeshArea(), 1e-4);
}

TEST(LevelPlane, SmallRegionsAreDropped)
{
    struct Case {
        std::string name;
        std::vector<float> areas;
        size_t kept;
    } cases[] = {
        {"below 2500: 1 %", {985, 10, 5}, 2},
        {"2500 to 12500: 25", {4951, 25, 24}, 2},
        {"above 12500: 0.2 %", {99601, 200, 199}, 2},
        {"everything tiny", {1, 1, 1}, 3},
    };
    for (const auto& c : cases) {
        std::vector<MeshLevel::PlaneInfo> planes;
        for (float a : c.areas) {
            planes.push_back(region(-1.0f, 0.0f, a));
        }
        MeshLevel::selLargePlanes(planes);
        ASSERT_EQ(planes.size(), c.kept) << c.name;
        EXPECT_EQ(planes[0].area, c.areas[0]) << c.name;
    }
}

// Areas 100, 96 and 92 facing up to down: each is within 5 % of the next,
// but the first is not within 5 % of the last, so "within 5 %, lower first"
// alone is circular. The largest region's near ties are decided first, in
// every input order.
TEST(LevelPlane, CandidateOrderIsAnOrdering)
{
    std::vector<Vector3> lone = {Vector3(0, 0, 0)};
    std::vector<uint32_t> noFaces;
    HalfEdgeMesh topo(lone, noFaces);

    const MeshLevel::PlaneInfo a = region(0.5f, -1.0f, 100.0f);
    const MeshLevel::PlaneInfo b = region(0.0f, -1.0f, 96.0f);
    const MeshLevel::PlaneInfo c = region(-0.5f, -1.0f, 92.0f);
    std::vector<int> perm = {0, 1, 2};
    do {
        const MeshLevel::PlaneInfo all[3] = {a, b, c};
        std::vector<MeshLevel::PlaneInfo> planes;
        for (int i : perm) {
            planes.push_back(all[i]);
        }
        ASSERT_EQ(MeshLevel::findLevelPlane(topo, planes), 0u);
        ASSERT_EQ(planes.size(), 3u);
        EXPECT_EQ(planes[0].area, 96.0f);
        EXPECT_EQ(planes[1].area, 100.0f);
        EXPECT_EQ(planes[2].area, 92.0f);
    } while (std::next_permutation(perm.begin(), perm.end()));

    // When the first candidate has the vertex in front, the next one wins.
    std::vector<MeshLevel::PlaneInfo> planes = {a, region(0.0f, 1.0f, 96.0f), c};
    EXPECT_EQ(MeshLevel::findLevelPlane(topo, planes), 1u);
    EXPECT_EQ(planes[1].area, 100.0f);

    std::vector<MeshLevel::PlaneInfo> blocked = {region(0.0f, 1.0f, 50.0f)};
    EXPECT_EQ(MeshLevel::findLevelPlane(topo, blocked), MeshLevel::none);
    std::vector<MeshLevel::PlaneInfo> empty;
    EXPECT_EQ(MeshLevel::findLevelPlane(topo, empty), MeshLevel::none);
}
