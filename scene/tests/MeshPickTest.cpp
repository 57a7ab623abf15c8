/*
 * Checks picking a mesh with a ray: which faces are hit, in what order, and with which points and
 * normals. PublicFunc::pointPick is held against properties of closed meshes and against a plain
 * loop over all faces, on meshes large enough for the pick tree. The last test goes through
 * MeshModel, where the model's own scaling and the clip heights come into play. Random rays come
 * from fixed seeds, so a failing ray comes up again in the next run.
 */
#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include <zrmesh/Math.h>

#include "MeshPickTree.h"
#include "TestMeshes.h"
#include "graph/MeshModel.h"
#include "graph/PublicFunc.h"

using graph::PickResult;
using graph::PublicFunc;
using zrmesh::Ray;
using zrmesh::Vector3;

namespace {

// Every face tested in order, as the plain search does it.
std::vector<PickResult> everyFace(const zrmesh::Mesh& mesh, const Ray& ray)
{
    // Uses the same face test and the same sort order as the results it is compared with, so a
    // difference points to the search and not to rounding.
    std::vector<PickResult> out;
    for (uint32_t f = 0; f < mesh.faceCount(); ++f) {
        graph::pickFace(mesh, ray, f, out);
    }
    std::sort(out.begin(), out.end(), graph::pickResultComp);
    return out;
}

// A ray from a random point on a sphere of the given radius towards a
// random point near the centre.
Ray randomRay(std::mt19937& rng, float radius)
{
    // The start is pushed out to the given radius, while the target stays in the cube from -1 to 1
    // around the centre. Normalising the direction makes hit distances true lengths.
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    Vector3 from(u(rng), u(rng), u(rng));
    from.normalise();
    from *= radius;
    Vector3 to(u(rng), u(rng), u(rng));
    Vector3 d = to - from;
    d.normalise();
    return Ray(from, d);
}

} // namespace

TEST(MeshPick, ClosedMeshesGiveEvenSortedHitsInFront)
{
    const struct {
        const char* what;
        std::shared_ptr<zrmesh::Mesh> mesh;
    } meshes[] = {
        {"small torus", testmesh::torus(5, 2, 24, 12)},
        {"sphere", testmesh::sphere(6, 64, 64)},
        {"large torus", testmesh::torus(5, 2, 128, 64)},
        {"box", testmesh::box(Vector3(-4, -3, -2), Vector3(4, 3, 2))},
    };
    std::mt19937 rng(99);
    for (const auto& m : meshes) {
        ASSERT_GT(m.mesh->calcVolume(), 0.0f) << m.what;
        int hitRays = 0;
        for (int i = 0; i < 300; ++i) {
            // At radius 20 the ray starts outside all four meshes, so it leaves each of them as
            // often as it enters and the number of hits is even.
            Ray ray = randomRay(rng, 20.0f);
            std::vector<PickResult> hits;
            bool any = PublicFunc::pointPick(m.mesh, ray, hits);
            EXPECT_EQ(any, !hits.empty());
            EXPECT_EQ(hits.size() % 2, 0u) << m.what << " ray " << i;
            EXPECT_TRUE(std::is_sorted(hits.begin(), hits.end(), graph::pickResultComp));
            for (const PickResult& h : hits) {
                EXPECT_GT(h.distance, 0.0f);
                // Normals are stored one per face, so the face number is also the index of the
                // normal.
                EXPECT_EQ(h.normal, m.mesh->m_normals[h.facet]);
                Vector3 p = ray.origin + ray.direction * h.distance;
                EXPECT_EQ(h.point, p);
            }
            hitRays += any ? 1 : 0;
        }
        // Without this the checks inside the loop could pass simply because the rays hit nothing.
        // The torus lets some of them through its hole.
        EXPECT_GT(hitRays, 50) << m.what;
    }
}

TEST(MeshPick, TreeFindsWhatEveryFaceFinds)
{
    // The larger torus is built on several threads.
    const struct {
        std::shared_ptr<zrmesh::Mesh> mesh;
        int randomRays;
        int throughCorners;
    } cases[] = {{testmesh::torus(5, 2, 160, 80), 200, 20}, {testmesh::torus(5, 2, 400, 300), 10, 4}};
    for (const auto& c : cases) {
        const auto& mesh = c.mesh;
        // Makes sure the mesh has reached the size from which the tree is used. Otherwise the
        // plain search would be compared with itself.
        ASSERT_GE(mesh->faceCount(), graph::MeshPickTree::kMinFaces);
        std::mt19937 rng(7);
        std::vector<Ray> rays;
        for (int i = 0; i < c.randomRays; ++i) {
            rays.push_back(randomRay(rng, 15.0f));
        }
        // Axis-parallel rays and rays through corners stress the box tests.
        for (int i = 0; i < c.throughCorners; ++i) {
            // The stride of 977 spreads the chosen corners over the mesh instead of taking
            // neighbours.
            const Vector3& v = mesh->m_vertices[(i * 977) % mesh->m_vertices.size()];
            rays.emplace_back(Vector3(v.x, v.y, 20.0f), Vector3(0, 0, -1));
            rays.emplace_back(Vector3(-20.0f, v.y, v.z), Vector3(1, 0, 0));
            // Starts halfway between the centre and the corner and runs outwards exactly through
            // the corner, where several faces meet.
            rays.emplace_back(v * 0.5f, (v * 2.0f - v * 0.5f).normalisedCopy());
        }
        // Starting inside the tube.
        rays.emplace_back(Vector3(5, 0, 0), Vector3(0, 1, 0));
        size_t hits = 0;
        for (const Ray& ray : rays) {
            std::vector<PickResult> picked;
            PublicFunc::pointPick(mesh, ray, picked);
            // pointPick gives no hits when the ray misses the bounding box, so the reference
            // applies the same test first.
            std::vector<PickResult> expected = zrmesh::Math::intersects(ray, mesh->m_boundingBox).first
                                                   ? everyFace(*mesh, ray)
                                                   : std::vector<PickResult>();
            ASSERT_EQ(picked.size(), expected.size());
            for (size_t k = 0; k < picked.size(); ++k) {
                EXPECT_EQ(picked[k].facet, expected[k].facet);
                // Equal to the last bit, not just close: the tree may choose which faces are
                // tested but must not change the result of a test.
                EXPECT_EQ(picked[k].distance, expected[k].distance);
            }
            hits += expected.size();
        }
        // Asks for more than one hit per ray on average, so that agreement on empty lists is not
        // enough.
        EXPECT_GT(hits, rays.size());
    }
}

TEST(MeshPick, OriginInsideAndMisses)
{
    auto ball = testmesh::sphere(5, 48, 48);
    std::vector<PickResult> hits;
    // The direction has length 1, as 0.36 + 0.64 = 1, so the distance is the radius. From inside,
    // the second crossing lies behind the origin and is not reported, which leaves one hit.
    EXPECT_TRUE(PublicFunc::pointPick(ball, Ray(Vector3(0, 0, 0), Vector3(0, 0.6f, 0.8f)), hits));
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_NEAR(hits[0].distance, 5.0f, 0.05f);

    // Missing the box empties what was there.
    EXPECT_FALSE(PublicFunc::pointPick(ball, Ray(Vector3(10, 10, 10), Vector3(1, 0, 0)), hits));
    // The hit from the first pick was still in the list, so a miss has to clear it.
    EXPECT_TRUE(hits.empty());
    // Pointing away: everything lies behind.
    EXPECT_FALSE(PublicFunc::pointPick(ball, Ray(Vector3(0, 0, 10), Vector3(0, 0, 1)), hits));
    EXPECT_FALSE(PublicFunc::pointPick(nullptr, Ray(Vector3(0, 0, 10), Vector3(0, 0, -1)), hits));
}

TEST(MeshPick, TreeFollowsAMeshChangedInPlace)
{
    auto ball = testmesh::sphere(5, 48, 48);
    std::vector<PickResult> hits;
    // This pick comes before the change, so anything kept for the mesh at this point holds the old
    // positions.
    ASSERT_TRUE(PublicFunc::pointPick(ball, Ray(Vector3(0, 0, 20), Vector3(0, 0, -1)), hits));
    EXPECT_NEAR(hits[0].point.z, 5.0f, 1e-4);
    // Moved up by 5 in place, box and all.
    for (Vector3& v : ball->m_vertices) {
        v.z += 5.0f;
    }
    // The mesh object and its number of faces stay the same. The coordinates and this box are what
    // differ for the second pick, which must not answer from the old positions.
    ball->updateBoundingBox();
    ASSERT_TRUE(PublicFunc::pointPick(ball, Ray(Vector3(0, 0, 20), Vector3(0, 0, -1)), hits));
    EXPECT_NEAR(hits[0].point.z, 10.0f, 1e-4);
}

TEST(MeshPick, ModelPickMapsNormalsOfStretchedModels)
{
    // A face on the plane x + z = 0, then the model stretched twice in x.
    auto tilted = std::make_shared<zrmesh::Mesh>("tilted");
    // All three corners satisfy x + z = 0, so the normal before scaling is (1, 0, 1) / sqrt(2).
    tilted->m_vertices = {{-1, -1, 1}, {1, -1, -1}, {0, 1, 0}};
    tilted->m_indices = {0, 1, 2};
    testmesh::finish(*tilted);
    graph::MeshModel model(tilted);
    model.scale(Vector3(2, 1, 1), graph::SCALE_GIVEN_POINT, Vector3::zero);

    graph::PickInfo info;
    ASSERT_TRUE(model.pointPick(info, Ray(Vector3(0, 0, 10), Vector3(0, 0, -1)), graph::FLOAT_MAX, graph::FLOAT_MIN));
    const float s5 = std::sqrt(5.0f);
    // Normals scale by the inverse: (1, 0, 1) becomes (1/2, 0, 1), which normalises to (1, 0, 2) /
    // sqrt(5). Scaled like a point it would come out as (2, 0, 1) / sqrt(5).
    EXPECT_NEAR(info.normal.x, 1 / s5, 1e-6);
    EXPECT_NEAR(info.normal.z, 2 / s5, 1e-6);
    EXPECT_NEAR(info.point.z, 0.0f, 1e-6);
    // The triangle comes back with the model's scaling applied: the corner (1, -1, -1) is now at x
    // = 2.
    EXPECT_EQ(info.triangle.getVertex(1), Vector3(2, -1, -1));

    // The clip heights keep 0.01 of slack.
    graph::PickInfo clipped;
    // The hit is at z = 0. An upper limit of -0.005 plus the slack reaches 0.005 and lets it
    // through, while -0.02 plus the slack stays at -0.01 and cuts it off.
    EXPECT_TRUE(model.pointPick(clipped, Ray(Vector3(0, 0, 10), Vector3(0, 0, -1)), -0.005f, graph::FLOAT_MIN));
    EXPECT_FALSE(model.pointPick(clipped, Ray(Vector3(0, 0, 10), Vector3(0, 0, -1)), -0.02f, graph::FLOAT_MIN));
}
