#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "AutoSupportFixtures.h"
#include "TMesh.h"
#include "TestMeshes.h"

using fixtures::makeBox;
using fixtures::makeMesh;
using zrmesh::Matrix4;
using zrmesh::Vector3;
using namespace support;

namespace {

SupportParam defaults()
{
    SupportParam p;
    p.layerHeight = 0.1f;
    return p;
}

// A working mesh that owns the mesh it reads.
struct Working {
    explicit Working(std::shared_ptr<zrmesh::Mesh> m, const SupportParam& p = defaults(),
                     const Matrix4& matrix = Matrix4::identity)
        : mesh(std::move(m)), param(p), t(mesh->m_vertices, mesh->m_indices, mesh->m_normals, matrix, 0, param)
    {
        t.buildTopology();
    }
    std::shared_ptr<zrmesh::Mesh> mesh;
    SupportParam param;
    TMesh t;
};

// One triangle whose normal has the given z, its corners at height z0.
std::shared_ptr<zrmesh::Mesh> tiltedTriangle(float nz, float z0)
{
    // Normal (0, -s, nz) with s = sqrt(1 - nz^2): the face rises along y.
    const float s = std::sqrt(1.0f - nz * nz);
    auto mesh = makeMesh({{0, 0, z0}, {0, 4, z0 + 4 * s / -nz}, {4, 0, z0}}, {0, 1, 2});
    mesh->m_normals = {Vector3(0, -s, nz)};
    return mesh;
}

} // namespace

TEST(OverhangConstants, DerivedFromTheRequest)
{
    SupportParam p = defaults();
    p.space = 3.0f;
    Working w(makeBox({0, 0, 0}, {1, 1, 1}), p);
    EXPECT_FLOAT_EQ(w.t.overhangNormalZ, -0.70710677f);
    EXPECT_FLOAT_EQ(w.t.layerGap, 0.4f);
    EXPECT_FLOAT_EQ(w.t.gridCell, 0.4f);
    EXPECT_FLOAT_EQ(w.t.latticeStep, 0.2f);
    EXPECT_FLOAT_EQ(w.t.latticeStep2, 0.04f);
    EXPECT_FLOAT_EQ(w.t.spacing2, 9.0f);
    EXPECT_FLOAT_EQ(w.t.frontRadius, 3.2f);
    EXPECT_FLOAT_EQ(w.t.supportedDist, 0.75f);
    EXPECT_FLOAT_EQ(w.t.tipClearance, 2.0f);
    EXPECT_FLOAT_EQ(w.t.tipClearance2, 4.0f);
    EXPECT_EQ(w.t.clusterCut, 0.20000002f);
    EXPECT_GT(w.t.clusterCut, 0.2f);
    // The grid starts 10 mm below the lowest x and y.
    EXPECT_EQ(w.t.gridOrigin, Vector3(-10, -10, 0));
    GridCell c = w.t.toGridPt(Vector3(0.5f, 0.79f, 0));
    EXPECT_EQ(c.x, 26);
    EXPECT_EQ(c.y, 26);
}

TEST(OverhangFaces, ThresholdAndPlatform)
{
    struct Case {
        float nz;
        float z0;
        bool overhang;
    } cases[] = {
        {-0.70f, 5.0f, false},
        {-0.72f, 5.0f, true},
        {-1.0f, 5.0f, true},
        // Lying on the platform: every corner below 0.001 mm.
        {-1.0f, 0.0f, false},
        {-1.0f, 0.0009f, false},
        {-1.0f, 0.0011f, true},
    };
    for (const Case& c : cases) {
        auto mesh = c.nz == -1.0f ? makeMesh({{0, 0, c.z0}, {0, 4, c.z0}, {4, 0, c.z0}}, {0, 1, 2})
                                  : tiltedTriangle(c.nz, c.z0);
        Working w(mesh);
        w.t.findOverhang();
        EXPECT_EQ(w.t.overhangFaces.size(), c.overhang ? 1u : 0u) << c.nz << " at " << c.z0;
    }
}

TEST(OverhangFaces, ScaledModelKeepsUnitNormals)
{
    // A raised slab scaled by 2 and by sqrt(2): its underside still faces
    // straight down.
    for (float scale : {2.0f, 1.5f, 0.5f}) {
        Matrix4 m;
        m[0][0] = m[1][1] = m[2][2] = scale;
        Working w(makeBox({0, 0, 3}, {5, 5, 4}), defaults(), m);
        for (const Vector3& n : w.t.normals) EXPECT_NEAR(n.length(), 1.0f, 1e-5f) << scale;
        w.t.findOverhang();
        EXPECT_EQ(w.t.overhangFaces, (std::vector<uint32_t>{0, 1})) << scale;
    }
}

TEST(OverhangFaces, BottomBand)
{
    SupportParam p = defaults();
    p.bottomSupport = true;
    p.bottomThickness = 2.0f;
    // The lowest vertex at z 1 (a small box), downward faces higher up.
    auto low = makeBox({20, 20, 1}, {21, 21, 20});
    auto high = makeMesh({{0, 0, 3.5f}, {0, 4, 3.5f}, {4, 0, 3.5f}}, {0, 1, 2});
    auto partly = makeMesh({{0, 0, 2.5f}, {0, 4, 3.5f}, {4, 0, 3.5f}}, {0, 1, 2});
    for (auto* shape : {&high, &partly}) {
        auto mesh = std::make_shared<zrmesh::Mesh>(*low);
        mesh->mergeMesh(**shape);
        mesh->generateNormal();
        Working w(mesh, p);
        w.t.findOverhang();
        EXPECT_FLOAT_EQ(w.t.bottomZLimit, 3.0f);
        const bool found = std::find(w.t.overhangFaces.begin(), w.t.overhangFaces.end(), 12u) != w.t.overhangFaces.end();
        EXPECT_EQ(found, shape == &partly);
    }
}

TEST(MeshTopology, ClosedBoxChainsEveryFan)
{
    Working w(makeBox({0, 0, 0}, {2, 3, 4}));
    std::vector<int32_t> around;
    for (int32_t v = 0; v < w.t.vertexCount; ++v) {
        w.t.vertexNeighbours(v, around);
        ASSERT_EQ(w.t.faceCountOf(v), around.size());
        EXPECT_EQ(w.t.neighbourCount[v], int32_t(around.size()));
        // Consecutive faces share the edge from v to the previous face's
        // last corner.
        const int32_t* f = w.t.facesBegin(v);
        const size_t n = w.t.faceCountOf(v);
        for (size_t i = 0; i < n; ++i) {
            const int32_t a = f[i], b = f[(i + 1) % n];
            const int32_t prevOfA = w.t.corner(a, (w.t.vInnerIdx(v, a) + 2) % 3);
            EXPECT_EQ(w.t.corner(b, (w.t.vInnerIdx(v, b) + 1) % 3), prevOfA);
        }
    }
    for (int32_t f = 0; f < w.t.faceCount; ++f)
        for (int k = 0; k < 3; ++k) {
            const int32_t g = w.t.faceNeighbours[3 * f + k];
            ASSERT_GE(g, 0);
            EXPECT_GE(w.t.vInnerIdx(w.t.corner(f, k), g), 0);
            EXPECT_GE(w.t.vInnerIdx(w.t.corner(f, (k + 1) % 3), g), 0);
        }
    EXPECT_NEAR(w.t.volume(), 24.0, 1e-4);
}

TEST(MeshTopology, OpenAndThreeFoldEdges)
{
    // Three faces on the edge 0-1; face 0's neighbour is the first other
    // face in vertex 0's list.
    Working w(makeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}}, {0, 1, 2, 1, 0, 3, 0, 1, 4}));
    EXPECT_EQ(w.t.faceNeighbours[0], 1);
    EXPECT_EQ(w.t.faceNeighbours[1], -1);
    EXPECT_EQ(w.t.faceNeighbours[3 * 1 + 0], 0);
    // Faces naming missing vertices are left out of every table.
    auto bad = makeMesh({{0, 0, 1}, {1, 0, 1}, {0, 1, 1}}, {0, 2, 1});
    bad->m_indices.insert(bad->m_indices.end(), {0, 7, 1});
    bad->m_normals.push_back(Vector3(0, 0, -1));
    Working b(bad);
    b.t.findOverhang();
    EXPECT_EQ(b.t.overhangFaces, std::vector<uint32_t>{0});
    EXPECT_EQ(b.t.faceNeighbours[3], -1);
}

TEST(RidgeLines, PrismRidgeIsOnePolyline)
{
    Working w(fixtures::ridgePrism());
    w.t.findOverhang();
    EXPECT_TRUE(w.t.overhangFaces.empty());
    EXPECT_TRUE(w.t.overhangVertices.empty());
    ASSERT_EQ(w.t.overhangLines.size(), 1u);
    EXPECT_EQ(w.t.overhangLines[0], (std::vector<int32_t>{0, 1}));
}

TEST(RidgeLines, JunctionsAndLoops)
{
    auto mesh = makeBox({0, 0, 0}, {1, 1, 1});
    Working w(mesh);
    // Three chains meeting at 5: 5-1, 5-6-7, 5-4.
    w.t.connectEdges({{1, 5}, {5, 6}, {6, 7}, {4, 5}});
    EXPECT_EQ(w.t.overhangLines, (std::vector<std::vector<int32_t>>{{5, 1}, {5, 6, 7}, {5, 4}}));
    // Two junctions joined by one chain: the chain twice, once from each.
    w.t.overhangLines.clear();
    w.t.connectEdges({{0, 1}, {0, 2}, {0, 3}, {3, 4}, {4, 5}, {5, 6}, {5, 7}});
    EXPECT_EQ(w.t.overhangLines,
              (std::vector<std::vector<int32_t>>{{0, 1}, {0, 2}, {0, 3, 4, 5}, {5, 4, 3, 0}, {5, 6}, {5, 7}}));
    // A closed loop starts and ends at its smallest id; an open chain
    // starts at its smallest end.
    w.t.overhangLines.clear();
    w.t.connectEdges({{3, 6}, {2, 6}, {2, 3}, {1, 7}, {0, 7}});
    EXPECT_EQ(w.t.overhangLines, (std::vector<std::vector<int32_t>>{{0, 7, 1}, {2, 6, 3, 2}}));
}

TEST(TipVertices, ConeApexAndMargin)
{
    // A cone pointing down: its apex is a tip, unless a rim vertex lies
    // within 0.0001 mm of its height.
    for (float gap : {3.0f, 0.00005f}) {
        auto cone = fixtures::placed(*zrmesh::Simple3DObject::makeCone(2.0f, gap, 12),
                                     fixtures::translation(0, 0, 10) * fixtures::rotationX(3.14159265f));
        Working w(cone);
        w.t.findOverhang();
        if (gap > 1.0f) {
            ASSERT_EQ(w.t.overhangVertices.size(), 1u);
            EXPECT_NEAR(w.t.position(w.t.overhangVertices[0]).z, 10.0f - gap, 1e-5f);
        } else {
            EXPECT_TRUE(w.t.overhangVertices.empty());
        }
    }
    // An upward cone's apex is no tip, nor is a box corner on the platform.
    Working up(zrmesh::Simple3DObject::makeCone(2.0f, 3.0f, 12));
    up.t.findOverhang();
    EXPECT_TRUE(up.t.overhangVertices.empty());
}

TEST(TipVertices, ThinnedWithinTwoMillimetres)
{
    // Three downward cones with apexes at (0,0,0)+5, (1.5,0,1)+5, (3,0,3)+5.
    auto mesh = std::make_shared<zrmesh::Mesh>();
    const Vector3 apex[] = {{0, 0, 5}, {1.5f, 0, 6}, {3, 0, 8}};
    for (const Vector3& a : apex)
        mesh->mergeMesh(*fixtures::placed(*zrmesh::Simple3DObject::makeCone(0.3f, 1.0f, 8),
                                          fixtures::translation(a.x, a.y, a.z + 1.0f) * fixtures::rotationX(3.14159265f)));
    mesh->generateNormal();
    Working w(mesh);
    w.t.findOverhang();
    ASSERT_EQ(w.t.overhangVertices.size(), 2u);
    EXPECT_NEAR(w.t.position(w.t.overhangVertices[0]).x, 0.0f, 1e-5f);
    EXPECT_NEAR(w.t.position(w.t.overhangVertices[1]).x, 3.0f, 1e-5f);
}
