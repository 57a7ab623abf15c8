#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include <zrmesh/Math.h>
#include <zrmesh/Matrix3.h>
#include <zrmesh/Matrix4.h>

#include "FacePickGrid.h"
#include "SupportNormal.h"
#include "TestMeshes.h"
#include "support/IntPoint.h"

using ClipperLib::IntPoint;
using fixtures::makeBox;
using fixtures::makeMesh;
using zrmesh::Matrix4;
using zrmesh::Vector3;
using namespace support;

namespace {

SupportPath pathAt(double xMM, double yMM, int layer, int id, const Vector3& normal = Vector3::zero)
{
    SupportPath p;
    p.points.emplace_back(mmToIntPoint(xMM, yMM), layer);
    p.normal = normal;
    p.id = id;
    return p;
}

ModelInfo modelsOf(std::shared_ptr<zrmesh::Mesh> mesh, const Matrix4& m = Matrix4::identity)
{
    ModelInfo info;
    info.meshes.push_back({std::move(mesh), m, zrmesh::AABB()});
    return info;
}

SupportParam layers(float h)
{
    SupportParam p;
    p.layerHeight = h;
    return p;
}

void expectNear(const Vector3& a, const Vector3& b, float tol = 1e-5f)
{
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

} // namespace

TEST(SupportNormal, KnownNormalOnMeshWithoutHolesStays)
{
    auto models = modelsOf(makeBox({0, 0, 0}, {10, 10, 5}));
    std::vector<SupportPath> paths{pathAt(3.21, 4.5, 20, 0, Vector3(0.6f, 0.0f, -0.8f))};
    SupportNormal::generatePathNormal(paths, models, layers(0.1f));
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(paths[0].normal, Vector3(0.6f, 0.0f, -0.8f));
    EXPECT_EQ(paths[0].points[0].point, mmToIntPoint(3.21, 4.5));
}

TEST(SupportNormal, ZeroNormalIsPickedWithinTheLayerWindow)
{
    // The tip 0.05 mm below the top, well inside the +-1 mm window.
    auto models = modelsOf(makeBox({0, 0, 0}, {10, 10, 4.95f}), Matrix4(1, 0, 0, 20, 0, 1, 0, -5, 0, 0, 1, 0, 0, 0, 0, 1));
    std::vector<SupportPath> paths{pathAt(23.3333, -1.25, 49, 0)};
    SupportNormal::generatePathNormal(paths, models, layers(0.1f));
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(paths[0].normal, Vector3(0, 0, 1));
    EXPECT_EQ(paths[0].points[0].point, mmToIntPoint(23.3333f, -1.25f));
    EXPECT_EQ(paths[0].points[0].layer, 49);

    // Out of the window (the top is 1.05 mm above): a miss, point unchanged.
    paths = {pathAt(23.3333, -1.25, 39, 0)};
    SupportNormal::generatePathNormal(paths, models, layers(0.1f));
    EXPECT_EQ(paths[0].normal, Vector3(0, 0, -1));
    EXPECT_EQ(paths[0].points[0].point, mmToIntPoint(23.3333, -1.25));
    // A wider layer widens the window.
    paths = {pathAt(23.3333, -1.25, 20, 0)};
    SupportNormal::generatePathNormal(paths, models, layers(0.2f));
    EXPECT_EQ(paths[0].normal, Vector3(0, 0, 1));

    // Beside the model: a miss.
    paths = {pathAt(50, 50, 49, 0)};
    SupportNormal::generatePathNormal(paths, models, layers(0.1f));
    EXPECT_EQ(paths[0].normal, Vector3(0, 0, -1));
    EXPECT_EQ(paths[0].points[0].point, mmToIntPoint(50, 50));
}

TEST(SupportNormal, SlopeGivesItsFaceNormal)
{
    // Plane z = x; the tip sits 0.5 mm under the surface, and the vertical
    // line through it meets the slope in x = 5, y = 2.
    auto slope = makeMesh({{0, 0, 0}, {10, 0, 10}, {0, 10, 0}}, {0, 1, 2});
    auto models = modelsOf(slope);
    std::vector<SupportPath> paths{pathAt(5, 2, 45, 0)};
    SupportNormal::generatePathNormal(paths, models, layers(0.1f));
    expectNear(paths[0].normal, Vector3(-std::sqrt(0.5f), 0, std::sqrt(0.5f)));
    EXPECT_EQ(paths[0].points[0].point, IntPoint(50000, 20000));
}

TEST(SupportNormal, NormalsFollowTheModelMatrix)
{
    // Rotated 90 degrees about x: the mesh's front face (normal -y) becomes
    // the bottom in platform coordinates.
    zrmesh::Matrix3 r;
    r.fromAngleAxis(Vector3(1, 0, 0), zrmesh::Math::halfPi);
    auto models = modelsOf(makeBox({0, 2, -10}, {10, 6, 0}), Matrix4(r));
    std::vector<SupportPath> paths{pathAt(5, 5, 20, 0)};
    SupportNormal::generatePathNormal(paths, models, layers(0.1f));
    expectNear(paths[0].normal, Vector3(0, 0, -1));

    // Non-uniform scale keeps the normal perpendicular to the placed face:
    // the slope z = x stretched to twice its width is z = x / 2.
    auto slope = makeMesh({{0, 0, 0}, {10, 0, 10}, {0, 10, 0}}, {0, 1, 2});
    auto stretched = modelsOf(slope, Matrix4(2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1));
    paths = {pathAt(5, 2, 25, 0)};
    SupportNormal::generatePathNormal(paths, stretched, layers(0.1f));
    expectNear(paths[0].normal, Vector3(-1, 0, 2) * (1.0f / std::sqrt(5.0f)));

    // A mirrored model still gets outward normals.
    auto mirrored = modelsOf(makeBox({0, 0, 0}, {10, 10, 5}), Matrix4(-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1));
    paths = {pathAt(-5, 5, 50, 0)};
    SupportNormal::generatePathNormal(paths, mirrored, layers(0.1f));
    expectNear(paths[0].normal, Vector3(0, 0, 1));
}

TEST(SupportNormal, HoleFacesRepickAndRemove)
{
    // A plate 0.5 mm thick; its bottom faces belong to a bore.
    auto plate = makeBox({0, 0, 0}, {10, 10, 0.5f});
    plate->m_holeFaces = {0, 1};
    auto models = modelsOf(plate);
    std::vector<SupportPath> paths{
        pathAt(2, 2, 5, 0, Vector3(0.6f, 0.0f, -0.8f)),  // known normal, but the mesh has holes
        pathAt(20, 20, 5, 0, Vector3(0.6f, 0.0f, -0.8f)),  // beside the plate
        pathAt(8, 8, 0, 0),
    };
    paths[1].points.emplace_back(IntPoint(200000, 200000), 0);
    SupportNormal::generatePathNormal(paths, models, layers(0.1f));
    // Both paths over the plate find the bottom (a hole face) lowest in the
    // window and go; the miss stays with the downward normal.
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(paths[0].points.size(), 2u);
    EXPECT_EQ(paths[0].normal, Vector3(0, 0, -1));

    // Without the bore the bottom is an ordinary face.
    plate->m_holeFaces.clear();
    paths = {pathAt(2, 2, 5, 0, Vector3(0.6f, 0.0f, -0.8f)), pathAt(8, 8, 0, 0)};
    SupportNormal::generatePathNormal(paths, models, layers(0.1f));
    ASSERT_EQ(paths.size(), 2u);
    EXPECT_EQ(paths[0].normal, Vector3(0.6f, 0.0f, -0.8f));
    EXPECT_EQ(paths[1].normal, Vector3(0, 0, -1));

    // Only the bore's faces remove a path; the order of the rest stays.
    auto bigger = makeBox({0, 0, 0}, {10, 10, 5});
    bigger->m_holeFaces = {2, 3};  // the top
    models = modelsOf(bigger);
    paths = {pathAt(1, 1, 45, 0), pathAt(30, 30, 45, 0), pathAt(1, 9, 2, 0), pathAt(31, 31, 45, 0)};
    SupportNormal::generatePathNormal(paths, models, layers(0.1f));
    ASSERT_EQ(paths.size(), 3u);
    EXPECT_EQ(paths[0].points[0].point, mmToIntPoint(30, 30));
    EXPECT_EQ(paths[1].points[0].point, mmToIntPoint(1, 9));
    EXPECT_EQ(paths[1].normal, Vector3(0, 0, -1));  // the bottom, not a bore
    EXPECT_EQ(paths[2].points[0].point, mmToIntPoint(31, 31));
}

TEST(SupportNormal, ContourModelPathsPointDownWithoutARepick)
{
    ModelInfo models = modelsOf(makeBox({0, 0, 0}, {10, 10, 5}));
    models.slcModels.push_back({});
    SupportPath given = pathAt(7, 7, 50, 1);
    given.normal = Vector3(0, 0.6f, -0.8f);
    std::vector<SupportPath> paths{pathAt(5, 5, 50, 0), pathAt(5, 5, 50, 1), given};
    SupportNormal::generatePathNormal(paths, models, layers(0.1f));
    ASSERT_EQ(paths.size(), 3u);
    EXPECT_EQ(paths[0].normal, Vector3(0, 0, 1));
    // A rim point of a contour model comes with no normal; without one its
    // post would be dropped as not hanging down.
    EXPECT_EQ(paths[1].normal, Vector3(0, 0, -1));
    EXPECT_EQ(paths[1].points[0].point, mmToIntPoint(5, 5));
    EXPECT_EQ(paths[2].normal, Vector3(0, 0.6f, -0.8f));

    // No models at all: nothing happens.
    paths = {pathAt(5, 5, 50, 0)};
    SupportNormal::generatePathNormal(paths, ModelInfo(), layers(0.1f));
    EXPECT_EQ(paths[0].normal, Vector3(0, 0, 0));
}

TEST(SupportNormalDeathTest, UnassignedPathIsAProgrammingError)
{
    auto models = modelsOf(makeBox({0, 0, 0}, {10, 10, 5}));
    std::vector<SupportPath> paths{pathAt(5, 5, 50, -1)};
    EXPECT_DEATH(SupportNormal::generatePathNormal(paths, models, layers(0.1f)), "path.id >= 0");
}

TEST(SupportNormal, PointPickTakesTheLowestCrossing)
{
    auto plate = makeBox({0, 0, 0}, {10, 10, 0.5f});
    std::vector<Vector3> placed = plate->m_vertices;
    Vector3 pos, normal;
    int face = -1;
    ASSERT_TRUE(SupportNormal::pointPick(Vector3(3, 4, 0.5f), *plate, placed, 1.0f, pos, normal, face));
    EXPECT_TRUE(face == 0 || face == 1);
    expectNear(pos, Vector3(3, 4, 0));
    EXPECT_EQ(normal, Vector3(0, 0, -1));

    // A window that reaches only the top.
    ASSERT_TRUE(SupportNormal::pointPick(Vector3(3, 4, 1.2f), *plate, placed, 0.75f, pos, normal, face));
    EXPECT_TRUE(face == 2 || face == 3);

    zrmesh::Mesh tooFew;
    tooFew.m_vertices = {{0, 0, 0}, {1, 0, 0}};
    tooFew.m_indices = {0, 1};
    EXPECT_FALSE(SupportNormal::pointPick(Vector3(0, 0, 0), tooFew, tooFew.m_vertices, 1.0f, pos, normal, face));
}

TEST(FacePickGrid, SameHitsAsTheLinearScan)
{
    // A wavy surface over a box, with large faces beside small ones, queried
    // at random points and exactly on vertices and edges.
    auto terrain = fixtures::makeTerrain(40, 0.375f, [](float x, float y) { return 2.0f + std::sin(x) * std::cos(y); });
    auto box = makeBox({-1, -1, -1}, {16, 16, 4});
    terrain->mergeMesh(*box);
    terrain->generateNormal();
    std::vector<Vector3> placed;
    Matrix4 m(0.8f, -0.6f, 0, 3, 0.6f, 0.8f, 0, -2, 0, 0, 1, 0.5f, 0, 0, 0, 1);
    for (const Vector3& v : terrain->m_vertices) placed.push_back(m * v);
    FacePickGrid grid(*terrain, placed);

    std::mt19937 rng(7);
    std::uniform_real_distribution<float> xy(-20.0f, 25.0f), z(-2.0f, 6.0f);
    std::vector<Vector3> queries;
    for (int k = 0; k < 800; ++k) queries.emplace_back(xy(rng), xy(rng), z(rng));
    for (size_t k = 0; k < placed.size(); k += 7) queries.emplace_back(placed[k].x, placed[k].y, placed[k].z);
    for (size_t k = 0; k + 1 < placed.size(); k += 11)
        queries.push_back((placed[k] + placed[k + 1]) * 0.5f);

    int hits = 0;
    for (const Vector3& q : queries) {
        for (float d : {0.1f, 1.0f}) {
            FacePick a, b;
            bool ha = grid.pick(q, d, a);
            bool hb = FacePickGrid::pickLinear(*terrain, placed, q, d, b);
            ASSERT_EQ(ha, hb) << q.x << "," << q.y << "," << q.z;
            if (!ha) continue;
            ++hits;
            EXPECT_EQ(a.face, b.face);
            EXPECT_EQ(a.position, b.position);
            EXPECT_EQ(a.normal, b.normal);
        }
    }
    EXPECT_GT(hits, 500);

    // An empty mesh picks nothing.
    zrmesh::Mesh empty;
    std::vector<Vector3> none;
    FacePick hit;
    EXPECT_FALSE(FacePickGrid(empty, none).pick(Vector3(0, 0, 0), 1.0f, hit));
}
