/*
 * Checks the rounding between millimetres, integer points and layers, then builds single supports
 * by hand in a scene with one raised slab. Each fixture test starts with the generator already
 * prepared for that slab. From there, drag asks for one pillar between two given points, while
 * click asks for a post under one point plus links to the supports passed in. Both hand over the
 * same models and parameters that the preparation used. Heights are in mm with the platform at z
 * 0, and a support's points run from its top to its foot.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "AutoSupportFixtures.h"
#include "LayerConvert.h"
#include "PostFixtures.h"
#include "support/SupportGenerator.h"

using fixtures::makeBox;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;
using zrmesh::Vector3;
using namespace support;

namespace {

// A slab from z 15 to 16 over x 10 .. 30, y 0 .. 10; the platform around
// it is clear.
class ManualSupport : public testing::Test {
protected:
    void SetUp() override
    {
        gen.clearup();
        models = fixtures::modelsOf(makeBox({10, 0, 15}, {30, 10, 16}));
        param = fixtures::programRequest();
        // Has to run after models and param are filled in, and before the first drag or click,
        // which pass both again.
        gen.prepareForSupport(models, param, nullptr, nullptr);
    }
    void TearDown() override { gen.clearup(); }

    // Both directions point straight down, and a and b may come in either order. A null result
    // means refusal. The bottom flag is only a request: a foot on the platform gets no tip even
    // when it is true.
    SupportStructurePtr drag(Vector3 a, Vector3 b, bool top = true, bool bottom = true)
    {
        return gen.generateSinglePillarSupport_2(models, a, Vector3::negativeUnitZ, b, Vector3::negativeUnitZ, top,
                                                 bottom, param);
    }

    std::vector<SupportStructurePtr> click(Vector3 p, const std::vector<SupportData>& existing = {})
    {
        return gen.generateSinglePillarSupport_1(models, existing, p, Vector3::negativeUnitZ, param);
    }

    SupportGenerator gen;
    ModelInfo models;
    SupportParam param;
};

// A failed size check returns from this helper only, before the loop can index past the end; the
// calling test goes on.
void expectPoints(const std::vector<Vector3>& got, const std::vector<Vector3>& want)
{
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i].x, want[i].x, 1e-3f) << i;
        EXPECT_NEAR(got[i].y, want[i].y, 1e-3f) << i;
        EXPECT_NEAR(got[i].z, want[i].z, 1e-3f) << i;
    }
}

} // namespace

TEST(LayerConvert, PointsAndLayers)
{
    // In units of 1/10000 mm, 1.23456 becomes 12345.6 and rounds to 12346; -0.00016 becomes -1.6
    // and rounds away from zero to -2.
    const SupportPoint p = convertVector3ToPoint(Vector3(1.23456f, -0.00016f, 0.35f), 0.1f);
    EXPECT_EQ(p.point, ClipperLib::IntPoint(12346, -2));
    EXPECT_EQ(p.layer, 3);
    // Layer 7 lies at 7 * 0.1 - 0.05 = 0.65 mm.
    const Vector3 v = convertPointToVector3(SupportPoint(ClipperLib::IntPoint(12345, -20000), 7), 0.1f, -0.05f);
    EXPECT_NEAR(v.x, 1.2345f, 1e-6f);
    EXPECT_NEAR(v.y, -2.0f, 1e-6f);
    EXPECT_NEAR(v.z, 0.65f, 1e-6f);
    // Layer 0 is the platform itself: exactly 0, not the -0.05 that the offset alone would give.
    EXPECT_EQ(layerToMM(0, 0.1f, -0.05f), 0.0f);
    const SupportPoint a(ClipperLib::IntPoint(0, 0), 10), b(ClipperLib::IntPoint(100, -50), 20);
    // Layer 15 is halfway from 10 to 20, so half of (100, -50) is added to a.
    EXPECT_EQ(calcInterpolationPoint(a, b, 15), ClipperLib::IntPoint(50, -25));
    EXPECT_EQ(calcInterpolationPoint(a, b, 20), b.point);
}

TEST_F(ManualSupport, DragBendsIntoTipsAtBothEnds)
{
    SupportStructurePtr s = drag({0, 0, 10}, {0, 0, 2});
    ASSERT_NE(s, nullptr);
    // Tips of (2.0 - 0.6) / 2 / tan 20 degrees = 1.923 mm.
    expectPoints(s->data.points, {{0, 0, 10}, {0, 0, 8.077f}, {0, 0, 3.923f}, {0, 0, 2}});
    EXPECT_EQ(s->type, STRUCTURE_POST);
    EXPECT_TRUE(s->data.hasTop);
    EXPECT_TRUE(s->data.hasBottom);
    // The slab is far above this foot at z 2, yet it counts as standing on the model; the foot at
    // z 0 further down does not.
    EXPECT_TRUE(s->data.bottomOnModel);
    EXPECT_FALSE(s->meshes.empty());

    // The ends swapped: the same support.
    SupportStructurePtr swapped = drag({0, 0, 2}, {0, 0, 10});
    ASSERT_NE(swapped, nullptr);
    // Compared exactly and in order, so the higher end comes first whichever way the drag went.
    EXPECT_EQ(swapped->data.points, s->data.points);
    EXPECT_EQ(swapped->data.bottomOnModel, s->data.bottomOnModel);

    // Down to the platform: no foot tip, the foot is not on the model.
    s = drag({0, 0, 10}, {0, 0, 0});
    ASSERT_NE(s, nullptr);
    expectPoints(s->data.points, {{0, 0, 10}, {0, 0, 8.077f}, {0, 0, 0}});
    EXPECT_FALSE(s->data.bottomOnModel);
}

TEST_F(ManualSupport, DragRefusals)
{
    // 48.8 degrees from vertical.
    EXPECT_EQ(drag({0, 0, 10}, {8, 0, 3}), nullptr);
    EXPECT_EQ(drag({0, 0, 3}, {8, 0, 10}), nullptr);
    // Two points at one place.
    EXPECT_EQ(drag({0, 0, 5}, {0, 0, 5}), nullptr);
    // Through the slab.
    EXPECT_EQ(drag({20, 5, 25}, {20, 5, 2}), nullptr);
    // Slanted but short: the tips follow the line.
    SupportStructurePtr s = drag({0, 0, 4}, {1, 0, 2});
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->data.points.size(), 3u);
    // The line is only 2.24 mm long, too short for two full tips of 1.923 mm. The upper one ends
    // after 0.5 mm of height, a quarter of the 2 mm drop.
    EXPECT_NEAR(s->data.points[1].z, 4.0f - 0.5f, 1e-4f);
}

TEST_F(ManualSupport, ClickWithoutExistingSupports)
{
    CaptureStdout();
    // The click lies 0.05 mm inside the slab, whose underside is at z 15.
    std::vector<SupportStructurePtr> r = click({20, 5, 15.05f});
    EXPECT_EQ(GetCapturedStdout(), "");
    ASSERT_EQ(r.size(), 1u);
    const SupportStructure& s = *r[0];
    EXPECT_EQ(s.type, STRUCTURE_POST);
    EXPECT_TRUE(s.data.hasTop);
    EXPECT_TRUE(s.existingConnections.empty());
    EXPECT_TRUE(s.connections.empty());
    // One layer into the model above; the foot on the platform.
    ASSERT_GE(s.data.points.size(), 3u);
    EXPECT_NEAR(s.data.points.front().z, 15.1f, 1e-4f);
    EXPECT_EQ(s.data.points.back().z, 0.0f);
    EXPECT_FALSE(s.data.bottomOnModel);
    EXPECT_FALSE(s.meshes.empty());

    // Practically on the platform: the answer is an empty list, where a refused drag gives null.
    EXPECT_TRUE(click({20, 5, 0.005f}).empty());
}

TEST_F(ManualSupport, ClickNearExistingSupportsLinksToThem)
{
    std::vector<SupportData> existing;
    // The later click at x 17 is 3, 9 and 5.5 mm from these posts, so index 0 is the nearest.
    for (float x : {14.0f, 26.0f, 11.5f}) {
        std::vector<SupportStructurePtr> r = click({x, 5, 15.05f});
        ASSERT_EQ(r.size(), 1u);
        existing.push_back(r[0]->data);
    }
    // Supports the editor may hold that carry no post.
    existing.push_back(SupportData());
    // A single point straight below the later click, closer in x and y than any post, which still
    // must not be linked to.
    SupportData dot;
    dot.points = {Vector3(17, 5, 10)};
    existing.push_back(dot);

    std::vector<SupportStructurePtr> r = click({17, 5, 15.05f}, existing);
    ASSERT_GE(r.size(), 2u);
    const SupportStructurePtr& post = r[0];
    EXPECT_EQ(post->type, STRUCTURE_POST);
    EXPECT_TRUE(post->existingConnections.empty());
    EXPECT_EQ(post->connections.size(), r.size() - 1);
    for (size_t i = 1; i < r.size(); ++i) {
        const SupportStructure& link = *r[i];
        EXPECT_EQ(link.type, STRUCTURE_LINK);
        ASSERT_EQ(link.data.points.size(), 2u);
        // Joined to the new post and to the nearest existing one only.
        ASSERT_EQ(link.connections.size(), 1u);
        EXPECT_EQ(link.connections[0], post);
        // The number is an index into the existing list passed to click, so the order of that list
        // matters.
        EXPECT_EQ(link.existingConnections, std::vector<int32_t>{0});
        EXPECT_NE(std::find(post->connections.begin(), post->connections.end(), r[i]), post->connections.end());
    }
    // The post and its links refer to each other through connections, so the whole group is passed
    // on together.
    fixtures::releaseStructures(r);
}
