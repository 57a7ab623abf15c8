#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>

#include "SupportMesh.h"

using zrmesh::Vector3;
using namespace support;

namespace {

SupportStructureParam sizes(float post, float tip = 0.6f, float base = 3.6f)
{
    SupportStructureParam p;
    p.postSize = post;
    p.tipSize = tip;
    p.baseSize = base;
    return p;
}

// The radii a frustum was built with: vertex 1 on the z = 1 ring, vertex 18
// on the z = 0 ring, both at angle 0.
std::pair<float, float> radii(const zrmesh::Mesh& frustum)
{
    return {frustum.m_vertices[1].x, frustum.m_vertices[18].x};
}

} // namespace

TEST(UnitMeshShapes, FrustumLayout)
{
    auto mesh = SupportMesh::createShape(0.3f, 1.0f);
    EXPECT_EQ(mesh->m_name, "Frustum");
    ASSERT_EQ(mesh->m_vertices.size(), 34u);
    ASSERT_EQ(mesh->faceCount(), 64u);
    ASSERT_EQ(mesh->m_normals.size(), 64u);
    EXPECT_EQ(mesh->m_vertices[0], Vector3(0, 0, 1));
    EXPECT_EQ(mesh->m_vertices[17], Vector3(0, 0, 0));
    EXPECT_EQ(radii(*mesh), std::make_pair(0.3f, 1.0f));
    EXPECT_NEAR(mesh->m_vertices[5].y, 0.3f, 1e-6f); // k = 4: a quarter turn
    EXPECT_EQ(mesh->m_indices[0], 0u);
    EXPECT_EQ(mesh->m_normals[0], Vector3::unitZ);
    EXPECT_EQ(mesh->m_normals[16], Vector3::negativeUnitZ);
    for (size_t f = 32; f < 64; f += 2) {
        EXPECT_EQ(mesh->m_normals[f], mesh->m_normals[f + 1]);
        EXPECT_NEAR(mesh->m_normals[f].length(), 1.0f, 1e-5f);
        EXPECT_GT(mesh->m_normals[f].z, 0.0f); // the wide end is at the bottom
    }
    EXPECT_NEAR(mesh->m_boundingBox.min.x, -1.0f, 1e-6f);
    EXPECT_EQ(mesh->m_boundingBox.max.z, 1.0f);

    // The unit cylinder is closed and faces out: its volume is the 16-gon's
    // area.
    auto cylinder = SupportMesh::createShape(1.0f, 1.0f);
    EXPECT_NEAR(cylinder->calcVolume(), 8.0 * std::sin(M_PI / 8.0), 1e-5);
    for (size_t f = 32; f < 64; ++f) EXPECT_NEAR(cylinder->m_normals[f].z, 0.0f, 1e-6f);

    // Radii of 0 give zero side normals rather than a division by zero.
    auto needle = SupportMesh::createShape(0.0f, 0.0f);
    EXPECT_EQ(needle->m_normals[40], Vector3::zero);
}

TEST(UnitMeshShapes, Cuboid)
{
    auto mesh = SupportMesh::createCuboid(1.0f);
    EXPECT_EQ(mesh->m_name, "Cuboid");
    EXPECT_EQ(mesh->m_vertices.size(), 8u);
    EXPECT_EQ(mesh->faceCount(), 12u);
    EXPECT_EQ(mesh->m_boundingBox.min, Vector3(-1, -1, 0));
    EXPECT_EQ(mesh->m_boundingBox.max, Vector3(1, 1, 1));
    EXPECT_NEAR(mesh->calcVolume(), 4.0f, 1e-5f);
}

TEST(UnitMeshShapes, EachPieceTypeGetsItsShape)
{
    SupportMesh cache;
    SupportStructureParam p = sizes(2.0f, 0.6f, 3.6f);
    auto tip = cache.getMesh(MESH_TOP_TIP, p);
    EXPECT_EQ(cache.getMesh(MESH_BOTTOM_TIP, p), tip);
    EXPECT_EQ(radii(*tip), std::make_pair(0.3f, 1.0f));
    auto base = cache.getMesh(MESH_BASE, p);
    EXPECT_EQ(radii(*base), std::make_pair(1.0f, 1.8f));
    EXPECT_EQ(cache.getMesh(static_cast<SupportMeshType>(42), p), base);
    auto cylinder = cache.getMesh(MESH_POST, p);
    EXPECT_EQ(radii(*cylinder), std::make_pair(1.0f, 1.0f));
    auto sphere = cache.getMesh(MESH_SPHERE, p);
    EXPECT_EQ(cache.getMesh(MESH_TOP_BALL, p), sphere);
    EXPECT_EQ(cache.getMesh(MESH_BOTTOM_BALL, p), sphere);
    EXPECT_NEAR(sphere->m_boundingBox.max.z, 1.0f, 1e-6f);
    auto dome = cache.getMesh(MESH_HALF_SPHERE, p);
    EXPECT_NEAR(dome->m_boundingBox.min.z, 0.0f, 1e-6f);
    EXPECT_NEAR(dome->m_boundingBox.max.z, 1.0f, 1e-6f);
    EXPECT_EQ(cache.getMesh(MESH_CUBOID, p)->m_name, "Cuboid");

    // Handed-out meshes outlive a clean-up; later requests build anew.
    cache.destory();
    EXPECT_EQ(radii(*tip), std::make_pair(0.3f, 1.0f));
    EXPECT_NE(cache.getMesh(MESH_TOP_TIP, p), tip);
    EXPECT_NE(cache.getMesh(MESH_POST, p), cylinder);
}

TEST(UnitMeshShapes, FrustumsAreSharedWithinTheTolerance)
{
    struct Case {
        float postA, postB;
        bool shared;
    } cases[] = {{2.0f, 2.0005f, true}, {2.0f, 1.9995f, true}, {2.0f, 2.0018f, true}, {2.0f, 2.004f, false},
                 {2.0f, 1.996f, false}, {0.5f, 0.501f, true}};
    for (const Case& c : cases) {
        SupportMesh cache;
        auto a = cache.getMesh(MESH_TOP_TIP, sizes(c.postA));
        auto b = cache.getMesh(MESH_TOP_TIP, sizes(c.postB));
        EXPECT_EQ(a == b, c.shared) << c.postA << " " << c.postB;
    }
    // Sizes 0.0005 apart in a row: neighbours share however the map grew.
    SupportMesh cache;
    auto first = cache.getMesh(MESH_BASE, sizes(1.0f, 0.6f, 3.0f));
    EXPECT_EQ(cache.getMesh(MESH_BASE, sizes(1.0005f, 0.6f, 3.0f)), first);
    EXPECT_EQ(cache.getMesh(MESH_BASE, sizes(0.9995f, 0.6f, 3.0005f)), first);
}

TEST(UnitMeshShapes, EveryLookupFindsAFrustumWithinTheTolerance)
{
    // Radii on a fine grid in random order: every answer lies within 0.001
    // of what was asked, asking again gives the same mesh, and no two
    // stored frustums are within the tolerance of each other.
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> step(0, 40);
    SupportMesh cache;
    std::set<zrmesh::Mesh*> distinct;
    std::vector<std::pair<float, float>> stored;
    for (int k = 0; k < 400; ++k) {
        const float r1 = 0.3f + 0.00035f * static_cast<float>(step(rng));
        const float r0 = 1.0f + 0.00035f * static_cast<float>(step(rng));
        auto mesh = cache.getMesh(MESH_TOP_TIP, sizes(2.0f * r0, 2.0f * r1));
        const auto got = radii(*mesh);
        EXPECT_LE(std::fabs(got.first - r1), 0.001f);
        EXPECT_LE(std::fabs(got.second - r0), 0.001f);
        EXPECT_EQ(cache.getMesh(MESH_TOP_TIP, sizes(2.0f * r0, 2.0f * r1)), mesh);
        if (distinct.insert(mesh.get()).second) stored.push_back(got);
    }
    EXPECT_GT(stored.size(), 20u);
    for (size_t i = 0; i < stored.size(); ++i)
        for (size_t j = i + 1; j < stored.size(); ++j)
            EXPECT_TRUE(std::fabs(stored[i].first - stored[j].first) > 0.001f ||
                        std::fabs(stored[i].second - stored[j].second) > 0.001f);
}
