/*
 * Runs the whole generator on small models of known shape and checks the posts that come out:
 * their number, corner points, pieces, spacing and footing. Requests go through the fixture's
 * generate(), which also records progress for a later check. The slice layers live in a
 * process-wide store that outlives a single generator, so they are cleared around each test. The
 * dental arch test goes further and compares support points with the overhangs found on the mesh,
 * and finished posts with the slices left in that store.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "AutoSupportFixtures.h"
#include "ModelSliceData.h"
#include "Singleton.h"
#include "SliceFixtures.h"
#include "SupportPt.h"
#include "TMesh.h"
#include "support/SupportGenerator.h"

using fixtures::makeBox;
using fixtures::modelsOf;
using fixtures::programRequest;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;
using zrmesh::Matrix4;
using zrmesh::Vector3;
using namespace support;

namespace {

using Result = std::vector<std::vector<SupportStructurePtr>>;

class AutoSupport : public testing::Test {
protected:
    // Clearing before as well as after keeps a test independent of layers left by other tests in
    // the same process.
    void SetUp() override { gen.clearup(); }
    void TearDown() override { gen.clearup(); }

    Result generate(const ModelInfo& models, const SupportParam& p, std::vector<int> chosen = {0})
    {
        Result result;
        progress.clear();
        // EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that
        // returns a value.
        EXPECT_EQ(gen.generateSupport(result, chosen, models, p, {}, fixtures::recordProgress, &progress), 0);
        EXPECT_EQ(result.size(), chosen.size());
        return result;
    }

    void expectProgressComplete() const
    {
        // Guards front() and back() below. It leaves only this helper, not the calling test.
        ASSERT_FALSE(progress.empty());
        EXPECT_EQ(progress.front(), 0);
        EXPECT_EQ(progress.back(), 100);
        // Repeated percentages are allowed, a step back is not.
        for (size_t i = 1; i < progress.size(); ++i) EXPECT_LE(progress[i - 1], progress[i]) << i;
    }

    SupportGenerator gen;
    std::vector<int> progress;
};

// The store shared through the singleton; its content belongs to the latest run, so read it after
// generate().
ModelSliceData& store() { return *Singleton<ModelSliceData>::instance(); }

std::vector<SupportMeshType> pieceTypes(const SupportStructure& s)
{
    std::vector<SupportMeshType> out;
    for (const MeshTypeInfo& m : s.meshes) out.push_back(m.type);
    return out;
}

float segmentDistance(const Vector3& p, const Vector3& a, const Vector3& b)
{
    // The helper gives a squared distance, hence the root.
    return std::sqrt(TMesh::p2LineMinDist2(p, a, b));
}

// Distance from p to triangle abc.
float triangleDistance(const Vector3& p, const Vector3& a, const Vector3& b, const Vector3& c)
{
    Vector3 n = (b - a).crossProduct(c - a);
    // normalise() returns the length before scaling. A triangle without area gives 0 and is
    // measured by its edges alone.
    if (n.normalise() > 0.0f) {
        // Drops p onto the triangle's plane. The three values below tell on which side of each
        // edge the foot of that perpendicular lies.
        const Vector3 q = p - n * (p - a).dotProduct(n);
        const float d0 = (b - a).crossProduct(q - a).dotProduct(n);
        const float d1 = (c - b).crossProduct(q - b).dotProduct(n);
        const float d2 = (a - c).crossProduct(q - c).dotProduct(n);
        // The normal comes from the same winding, so inside means that none of the three is
        // negative, and the distance to the plane is the answer.
        if (d0 >= 0 && d1 >= 0 && d2 >= 0) return std::fabs((p - a).dotProduct(n));
    }
    // Outside the triangle the nearest point lies on an edge or a corner, and the segment
    // distances cover both.
    return std::min(segmentDistance(p, a, b), std::min(segmentDistance(p, b, c), segmentDistance(p, c, a)));
}

} // namespace

TEST_F(AutoSupport, InvertedPyramidGetsOnePostUnderItsApex)
{
    Result result = generate(modelsOf(fixtures::invertedPyramid()), programRequest());
    ASSERT_EQ(result[0].size(), 1u);
    const SupportStructure& post = *result[0][0];
    EXPECT_EQ(post.type, STRUCTURE_POST);
    EXPECT_TRUE(post.data.hasTop);
    EXPECT_TRUE(post.data.hasBottom);
    EXPECT_FALSE(post.data.bottomOnModel);
    // Apex at layer 50 (half a layer into the model), the tip 19 layers
    // long, the base 4 layers high, the foot on the platform.
    const std::vector<Vector3> expected{{5, 5, 5.05f}, {5, 5, 3.1f}, {5, 5, 0.4f}, {5, 5, 0}};
    // In 0.1 mm layers: the top is 50 * 0.1 plus half a layer, 5.05; the tip ends at layer 50 - 19
    // = 31, z 3.1; the base top is 4 * 0.1 = 0.4. Only the top gets the half layer.
    ASSERT_EQ(post.data.points.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(post.data.points[i].x, expected[i].x, 1e-5f);
        EXPECT_NEAR(post.data.points[i].y, expected[i].y, 1e-5f);
        EXPECT_NEAR(post.data.points[i].z, expected[i].z, 1e-5f);
    }
    // The order of the pieces is checked too. There is no bottom tip, because the foot stands on
    // the platform.
    EXPECT_EQ(pieceTypes(post), (std::vector<SupportMeshType>{MESH_TOP_TIP, MESH_BASE, MESH_POST}));
    EXPECT_TRUE(post.connections.empty());
    expectProgressComplete();
}

TEST_F(AutoSupport, CubeOnThePlatformNeedsNoneAndStillFinishes)
{
    // The only face pointing down lies at z 0, on the platform itself.
    Result result = generate(modelsOf(makeBox({0, 0, 0}, {10, 10, 10})), programRequest());
    EXPECT_TRUE(result[0].empty());
    expectProgressComplete();
    // The slicing and optimisation ranges, then the fixed marks.
    EXPECT_NE(std::find(progress.begin(), progress.end(), 8), progress.end());
    // These marks have to come even when there is no post to build.
    for (int mark : {85, 86, 87, 99}) EXPECT_NE(std::find(progress.begin(), progress.end(), mark), progress.end());
}

TEST_F(AutoSupport, RidgeDownPrismGetsPostsAlongItsRidge)
{
    Result result = generate(modelsOf(fixtures::ridgePrism()), programRequest());
    // Ridge of length 10 at the default spacing 3.6: three samples, half a
    // step in from each end.
    ASSERT_EQ(result[0].size(), 3u);
    std::vector<float> xs;
    for (const SupportStructurePtr& s : result[0]) {
        EXPECT_NEAR(s->data.points[0].y, 5.0f, 1e-4f);
        EXPECT_NEAR(s->data.points[0].z, 5.05f, 1e-4f);
        EXPECT_NEAR(s->data.points.back().z, 0.0f, 1e-6f);
        xs.push_back(s->data.points[0].x);
    }
    // Sorted first, so the test doesn't depend on the order in which the posts are listed.
    std::sort(xs.begin(), xs.end());
    // Three samples on 10 mm are 10 / 3 = 3.333 apart, starting half of that in: 1.667, 5 and
    // 8.333.
    EXPECT_NEAR(xs[0], 10.0f / 6.0f, 1e-3f);
    EXPECT_NEAR(xs[1], 5.0f, 1e-3f);
    EXPECT_NEAR(xs[2], 50.0f / 6.0f, 1e-3f);
}

TEST_F(AutoSupport, RaisedSlabPointsKeepTheSpacingAndTheClearance)
{
    // 20 x 12 mm underside at z 5.
    for (float scale : {1.0f, 2.0f}) {
        Matrix4 m;
        // The model matrix scales all three axes. Heights are divided by the scale when the slab
        // is built, so the underside lands at z 5 both times: 2.5 * 2 = 5. Only the area grows,
        // from 20 x 12 to 40 x 24 mm.
        m[0][0] = m[1][1] = m[2][2] = scale;
        const float lo = 0.0f, hx = 20.0f * scale, hy = 12.0f * scale;
        auto slab = makeBox({0, 0, 5.0f / scale}, {20, 12, 6.0f / scale});
        Result result = generate(modelsOf(slab, m), programRequest());
        ASSERT_GE(result[0].size(), 6u) << scale;
        for (const SupportStructurePtr& s : result[0]) {
            const Vector3& top = s->data.points[0];
            // Distance from the post's top to the nearest side of the slab.
            const float edge = std::min(std::min(top.x - lo, hx - top.x), std::min(top.y - lo, hy - top.y));
            // The slack of 0.0002 mm is two integer units and covers the rounding of the point.
            EXPECT_GE(edge, 0.45f - 0.0002f) << scale;
            EXPECT_NEAR(top.z, 5.05f, 1e-4f);
            EXPECT_NEAR(s->data.points.back().z, 0.0f, 1e-6f);
        }
        // The next scale must not start from the layers of this one.
        gen.clearup();
    }
}

TEST_F(AutoSupport, SpacingOfZeroOrLessIsRefused)
{
    // NaN compares false with everything, so a test for space <= 0 would let it through; the
    // condition has to be that space > 0 fails.
    for (float space : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()}) {
        SupportParam p = programRequest();
        p.space = space;
        // Two lists for one chosen index, so a resize before the refusal would show.
        Result result(2);
        CaptureStdout();
        EXPECT_EQ(gen.generateSupport(result, {0}, modelsOf(fixtures::invertedPyramid()), p, {}, nullptr, nullptr), -1);
        EXPECT_NE(GetCapturedStdout().find("is not above 0"), std::string::npos);
        EXPECT_EQ(result.size(), 2u);
    }
}

TEST_F(AutoSupport, ChosenModelsInTheirOrder)
{
    ModelInfo models;
    models.meshes.push_back({fixtures::invertedPyramid(), Matrix4::identity, zrmesh::AABB()});
    models.meshes.push_back({makeBox({0, 30, 0}, {5, 35, 5}), Matrix4::identity, zrmesh::AABB()});
    models.meshes.push_back({fixtures::ridgePrism(), fixtures::translation(30, 0, 0), zrmesh::AABB()});
    // Lists follow the positions in the chosen vector, not the model indices: result[0] belongs to
    // model 2, the ridge with three posts, and result[1] to model 0, the pyramid with one. Model 1
    // gets no list.
    Result result = generate(models, programRequest(), {2, 0});
    EXPECT_EQ(result[0].size(), 3u);
    EXPECT_EQ(result[1].size(), 1u);
    // The ridge prism was moved 30 mm along x, which tells its posts from the pyramid's.
    for (const SupportStructurePtr& s : result[0]) EXPECT_GT(s->data.points[0].x, 30.0f);

    // A chosen model without overhangs: one empty list, and 100 at the end.
    result = generate(models, programRequest(), {1});
    EXPECT_TRUE(result[0].empty());
    expectProgressComplete();
}

TEST_F(AutoSupport, ExteriorOnlyDropsPostsStandingOnTheModel)
{
    // A shelf above a lower step of the same model.
    auto mesh = makeBox({0, 0, 0}, {10, 10, 3});
    // A wall 2 mm wide carries a shelf whose underside is at z 9, over a step whose top is at z 3,
    // so a post going straight down from the shelf lands on the model.
    mesh->mergeMesh(*makeBox({0, 0, 3}, {2, 10, 10}));
    mesh->mergeMesh(*makeBox({2, 0, 9}, {10, 10, 10}));
    // Merging joins the triangle lists; the normals are then computed for the whole mesh.
    mesh->generateNormal();
    SupportParam p = programRequest();
    p.space = 3.0f;
    Result inside = generate(modelsOf(mesh), p);
    gen.clearup();
    p.exteriorSupport = false;
    Result all = generate(modelsOf(mesh), p);
    size_t onModel = 0;
    for (const SupportStructurePtr& s : all[0]) onModel += s->data.bottomOnModel ? 1 : 0;
    // Shows that the scene really has posts standing on the model; without them the checks below
    // would prove nothing.
    EXPECT_GT(onModel, 0u);
    // Supports with fewer than three points are let through here, even when they end on the model.
    for (const SupportStructurePtr& s : inside[0]) EXPECT_FALSE(s->data.bottomOnModel && s->data.points.size() >= 3);
    EXPECT_LT(inside[0].size(), all[0].size());
}

TEST_F(AutoSupport, DentalArchProperties)
{
    auto arch = fixtures::dentalArch();
    SupportParam p = programRequest();
    p.space = 2.5f;
    // Posts standing on the model are kept, so both kinds of footing are checked below.
    p.exteriorSupport = false;
    const ModelInfo models = modelsOf(arch);

    // Every support point lies on an overhang face, a ridge edge or a tip
    // vertex (to the rounding of the points: 0.00005 mm across, half a
    // layer in height).
    std::vector<SupportPath> paths;
    // Runs only the sampling of points, before any post is routed, so their places can be compared
    // with the mesh directly.
    SupportPt(models.meshes, p, paths).generate();
    ASSERT_FALSE(paths.empty());
    TMesh mesh(arch->m_vertices, arch->m_indices, arch->m_normals, Matrix4::identity, 0, p);
    // The search for overhangs comes after the neighbour data is built.
    mesh.buildTopology();
    mesh.findOverhang();
    // All three kinds have to be present, or the arch would not exercise each source of points.
    EXPECT_FALSE(mesh.overhangFaces.empty());
    EXPECT_FALSE(mesh.overhangLines.empty());
    EXPECT_FALSE(mesh.overhangVertices.empty());
    for (const SupportPath& path : paths) {
        // Points are stored as integer units across and a layer number in height; both are turned
        // back to millimetres.
        const Vector3 q(float(unitsToMM(path.points[0].point.X)), float(unitsToMM(path.points[0].point.Y)),
                        float(path.points[0].layer) * p.layerHeight);
        float best = std::numeric_limits<float>::max();
        for (uint32_t f : mesh.overhangFaces)
            best = std::min(best, triangleDistance(q, mesh.position(mesh.corner(f, 0)), mesh.position(mesh.corner(f, 1)),
                                                   mesh.position(mesh.corner(f, 2))));
        for (const auto& line : mesh.overhangLines)
            for (size_t i = 0; i + 1 < line.size(); ++i)
                best = std::min(best, segmentDistance(q, mesh.position(line[i]), mesh.position(line[i + 1])));
        for (int32_t v : mesh.overhangVertices) best = std::min(best, (q - mesh.position(v)).length());
        // Half a 0.1 mm layer is 0.05; the remaining 0.0001 covers rounding across.
        EXPECT_LE(best, 0.0501f) << q.x << " " << q.y << " " << q.z;
    }

    Result result = generate(models, p);
    expectProgressComplete();
    ASSERT_GT(result[0].size(), 10u);
    const ModelSliceData& slices = store();
    auto layerOf = [&](float z) { return int(std::floor(z / p.layerHeight)); };
    // The arch is the only model, so its slices have id 0.
    int id = 0;
    for (const SupportStructurePtr& s : result[0]) {
        const std::vector<Vector3>& pts = s->data.points;
        ASSERT_GE(pts.size(), 3u);
        // Every post ends on the platform or on the model.
        const Vector3& foot = pts.back();
        if (s->data.bottomOnModel) {
            // Half a layer is added before rounding down, since a foot at 3.0 may be held as
            // 2.9999 and fall into layer 29; 3.05 gives 30 either way.
            EXPECT_TRUE(slices.isPointInPolygon(mmToIntPoint(foot.x, foot.y), layerOf(foot.z + 0.05f), false, id));
        } else {
            // Exact on purpose: a foot on the platform is set to 0, not computed to within a
            // tolerance.
            EXPECT_EQ(foot.z, 0.0f);
        }
        // No vertical stretch of the post passes through the model.
        for (size_t i = 1; i + 2 < pts.size(); ++i) {
            // Slanted stretches are skipped, because one x and y would not describe them at every
            // layer.
            if (pts[i].x != pts[i + 1].x || pts[i].y != pts[i + 1].y) continue;
            // Only layers strictly between the two ends are tested.
            for (int layer = layerOf(pts[i + 1].z) + 1; layer < layerOf(pts[i].z); ++layer)
                EXPECT_FALSE(slices.isPointInPolygon(mmToIntPoint(pts[i].x, pts[i].y), layer, false, id))
                    << pts[i].x << " " << pts[i].y << " layer " << layer;
        }
    }

    // The same request again gives the same supports.
    Result again = generate(models, p);
    // There is no clean-up between the two runs, so layers left by the first must not change the
    // second. Points are compared exactly and in order, which also rules out any random choice in
    // the result.
    ASSERT_EQ(again[0].size(), result[0].size());
    for (size_t i = 0; i < result[0].size(); ++i) {
        EXPECT_EQ(again[0][i]->data.points, result[0][i]->data.points);
        EXPECT_EQ(again[0][i]->data.bottomOnModel, result[0][i]->data.bottomOnModel);
    }
}
