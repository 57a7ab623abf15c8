#include <gtest/gtest.h>

#include <memory>

#include "AutoSupportFixtures.h"
#include "ModelSliceData.h"
#include "PathNode.h"
#include "PillarSupport.h"
#include "SliceFixtures.h"
#include "SupportUtils.h"
#include "TestMeshes.h"
#include "support/IntPoint.h"

using ClipperLib::IntPoint;
using fixtures::makeBox;
using zrmesh::Vector3;
using namespace support;

namespace {

SupportParam request()
{
    SupportParam p = fixtures::programRequest();
    p.yConnection = false;
    return p;
}

// A slice store over the given boxes, merged into one mesh.
class PillarPaths : public testing::Test {
protected:
    void slice(std::initializer_list<std::pair<Vector3, Vector3>> boxes, const SupportParam& p = request())
    {
        auto mesh = std::make_shared<zrmesh::Mesh>();
        for (const auto& b : boxes) mesh->mergeMesh(*makeBox(b.first, b.second));
        mesh->generateNormal();
        models = fixtures::modelsOf(mesh);
        store.sliceModel(models, p, nullptr, nullptr, 0, 8);
        store.optimizeData(p, nullptr, nullptr, 9, 10);
    }

    static SupportPath point(double x, double y, int layer, Vector3 normal = Vector3::negativeUnitZ)
    {
        SupportPath path;
        path.points.emplace_back(mmToIntPoint(x, y), layer);
        path.normal = normal;
        path.id = 0;
        return path;
    }

    static std::vector<int> layersOf(const SupportPath& path)
    {
        std::vector<int> out;
        for (const SupportPoint& p : path.points) out.push_back(p.layer);
        return out;
    }

    std::vector<SupportPath> run(std::vector<SupportPath> paths, const SupportParam& p = request())
    {
        std::vector<PathNodePtr> nodes;
        PillarSupport pillar(&store);
        EXPECT_EQ(pillar.generatePaths(nodes, paths, p, nullptr, nullptr, 88, 99), 0);
        std::vector<SupportPath> out;
        for (const PathNodePtr& n : nodes) {
            EXPECT_EQ(n->supportStructureType(), STRUCTURE_POST);
            EXPECT_TRUE(n->connections().empty());
            out.push_back(*n);
        }
        return out;
    }

    ModelInfo models;
    ModelSliceData store;
};

} // namespace

TEST_F(PillarPaths, LayerCountsOfTheDefaults)
{
    slice({{{0, 0, 0}, {1, 1, 1}}});
    PillarSupport pillar(&store);
    std::vector<PathNodePtr> nodes;
    SupportParam p = request();
    p.raftHeight = 0.25f;
    pillar.generatePaths(nodes, {}, p, nullptr, nullptr, 0, 100);
    // Tip 1.9232 mm: 19 layers; base 4 layers over a raft of 3.
    EXPECT_EQ(pillar.topLayers, 19);
    EXPECT_EQ(pillar.raftLayers, 3);
    EXPECT_EQ(pillar.baseLayers, 7);
    EXPECT_TRUE(nodes.empty());
}

TEST_F(PillarPaths, PostsOnThePlatformLandingOnTheModelAndNearIt)
{
    // A low block under part of the area.
    slice({{{0, 0, 0}, {10, 10, 3}}, {{20, 0, 0}, {21, 1, 30}}});
    std::vector<SupportPath> out = run({
        // Over empty platform: tip, base top, platform.
        point(40, 40, 50),
        // Over the block, high: lands on its top with a foot tip.
        point(5, 5, 80),
        // Over the block, low: the tip's end moves to the mean.
        point(5, 5, 50),
        // 1 mm beside the block: reaches the platform without a base.
        point(11, 5, 50),
    });
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(layersOf(out[0]), (std::vector<int>{50, 31, 4, 0}));
    EXPECT_TRUE(out[0].hasBottom);
    EXPECT_FALSE(out[0].bottomOnModel);

    EXPECT_EQ(layersOf(out[1]), (std::vector<int>{80, 61, 48, 29}));
    EXPECT_TRUE(out[1].hasBottom);
    EXPECT_TRUE(out[1].bottomOnModel);
    for (const SupportPoint& p : out[1].points) EXPECT_EQ(p.point, mmToIntPoint(5, 5));

    EXPECT_EQ(layersOf(out[2]), (std::vector<int>{50, 30, 29}));
    EXPECT_TRUE(out[2].bottomOnModel);

    EXPECT_EQ(layersOf(out[3]), (std::vector<int>{50, 31, 0}));
    EXPECT_FALSE(out[3].hasBottom);
}

TEST_F(PillarPaths, TipsFollowTheNormal)
{
    slice({{{0, 0, 0}, {1, 1, 10}}});
    SupportParam p = request();
    p.raftHeight = 0.2f;
    const float s = 0.6f;
    std::vector<SupportPath> out = run({
        point(40, 40, 50, Vector3(0, 0, 0)),
        point(40, 40, 50, Vector3(0, 0.6f, 0.8f)),
        // At the raft: dropped.
        point(40, 40, 2),
        point(40, 40, 50, Vector3(s, 0, -0.8f)),
    }, p);
    ASSERT_EQ(out.size(), 1u);
    // Leaning 0.6 x 1.9 mm sideways, dropping 0.8 x 1.9 mm = 15 layers.
    EXPECT_EQ(out[0].points[1].point, IntPoint(mmToUnits(40 + 0.6 * 1.9), mmToUnits(40)));
    EXPECT_EQ(out[0].points[1].layer, 35);

    // A long tip leaning steeply is held to one post diameter sideways.
    p.structureParam.tipAngle = 10.0f;
    out = run({point(40, 40, 80, Vector3(0.8f, 0, -0.6f))}, p);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].points[1].point, IntPoint(mmToUnits(42), mmToUnits(40)));
    EXPECT_EQ(out[0].points[1].layer, 80 - 15);

    // A tiny tip still drops three layers.
    p = request();
    p.structureParam.postSize = 0.2f;
    p.structureParam.tipSize = 0.2f;
    out = run({point(40, 40, 80)}, p);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].points[1].layer, 77);
}

TEST_F(PillarPaths, PostsInsideTheModelAreRemoved)
{
    slice({{{0, 0, 0}, {10, 10, 10}}});
    PillarSupport pillar(&store);
    const SupportParam p = request();
    std::vector<SupportPath> paths(2);
    paths[0].points = {{mmToIntPoint(5, 5), 90}, {mmToIntPoint(5, 5), 71}, {mmToIntPoint(5, 5), 0}};
    // Its axis leaves the grown outline at layer 89.
    paths[1].points = {{mmToIntPoint(5, 5), 90}, {mmToIntPoint(12, 5), 89}, {mmToIntPoint(5, 5), 0}};
    pillar.removeAttachedSupport(paths, p, 0, 100);
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(paths[0].points[1].point, mmToIntPoint(12, 5));

    SupportPath through;
    through.points = {{mmToIntPoint(5, 5), 95}, {mmToIntPoint(5, 5), 0}};
    SupportPath beside;
    beside.points = {{mmToIntPoint(15, 5), 95}, {mmToIntPoint(15, 5), 0}};
    EXPECT_FALSE(pillar.checkPath(through));
    EXPECT_TRUE(pillar.checkPath(beside));
    EXPECT_TRUE(pillar.checkPath(SupportPath()));
}

TEST_F(PillarPaths, WallRunLandsOnTheSixthNearLayer)
{
    // A thin wall up to z 8 under a lid at z 11; the post comes down from
    // the lid 0.2 mm beside the wall.
    slice({{{0, 0, 0}, {10, 1, 8}}, {{-5, -5, 11}, {15, 6, 12}}});
    std::vector<SupportPath> out = run({point(5, 1.2, 110)});
    ASSERT_EQ(out.size(), 1u);
    // The tip ends at 91; the first near layer is 79, the sixth 74, and
    // the tip's end moves to the mean of 91 and 74.
    EXPECT_EQ(layersOf(out[0]), (std::vector<int>{110, 82, 74}));
    EXPECT_TRUE(out[0].bottomOnModel);
    EXPECT_EQ(out[0].points[1].point, mmToIntPoint(5, 1.2));
    // The foot lands at the point found on the first near layer.
    EXPECT_EQ(out[0].points.back().point, mmToIntPoint(5, 1.2 - 0.25));
}

TEST_F(PillarPaths, TipsThatMeetTheModelLandWhereTheyMeetIt)
{
    // Under a slab at z 7: a lower slab 1 mm below it (layers 50 to 59)
    // and, beside it, a plate 0.2 mm thick (layers 55 and 56) that a tip
    // of 1.9 mm would pass right through.
    slice({{{0, 0, 5}, {10, 10, 6}}, {{20, 0, 5.5f}, {30, 10, 5.7f}}, {{-5, 0, 7}, {35, 10, 8}}});
    const Vector3 lean(0.6f, 0, -0.8f);
    std::vector<SupportPath> out = run({
        // Each lands at the first layer its tip meets, the tip's end moving
        // to the middle.
        point(5, 5, 70),
        point(25, 5, 70),
        point(5, 5, 61),
        // Its tip meets the slab one layer under the contact: no room.
        point(5, 5, 60),
        // A leaning tip lands on its own line.
        point(5, 5, 70, lean),
        // Clear of both: as before.
        point(15, 5, 70),
    });
    ASSERT_EQ(out.size(), 5u);
    const std::vector<std::vector<int>> layers{{70, 64, 59}, {70, 63, 56}, {61, 60, 59}, {70, 64, 59}, {70, 51, 4, 0}};
    for (size_t i = 0; i < out.size(); ++i) {
        EXPECT_EQ(layersOf(out[i]), layers[i]) << i;
        EXPECT_EQ(out[i].bottomOnModel, i < 4) << i;
        EXPECT_TRUE(out[i].hasBottom) << i;
    }
    for (size_t i : {0u, 1u, 2u}) EXPECT_EQ(out[i].points.back().point, out[i].points[0].point) << i;
    // Along the line of the tip as it was made: 1.14 mm over 15 layers.
    const IntPoint top = mmToIntPoint(5, 5), end(mmToUnits(5 + 0.6 * 1.9), mmToUnits(5));
    EXPECT_EQ(out[3].points[1].point, SupportUtils::calcInterPoint(top, 70, end, 55, 64));
    EXPECT_EQ(out[3].points[2].point, SupportUtils::calcInterPoint(top, 70, end, 55, 59));
}

TEST_F(PillarPaths, TipEndMovesOnlyWhereTheTipStaysClear)
{
    // A post leaning over a step lands one layer under its tip's end on the
    // lower side (layer 64). Moved down to that layer, the tip would cut
    // the corner of the higher side at layer 65, so its end stays put and
    // the foot takes the layer.
    slice({{{41.0f, -1, 0}, {45, 1, 6.5f}}, {{35, -1, 0}, {41.1f, 1, 6.6f}}});
    std::vector<SupportPath> out = run({point(40, 0, 80, Vector3(0.6f, 0, -0.8f))});
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(layersOf(out[0]), (std::vector<int>{80, 65, 64}));
    EXPECT_TRUE(out[0].bottomOnModel);
    // Without the higher side the end moves to the mean as usual.
    slice({{{41.0f, -1, 0}, {45, 1, 6.5f}}});
    out = run({point(40, 0, 80, Vector3(0.6f, 0, -0.8f))});
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(layersOf(out[0]), (std::vector<int>{80, 64, 64}));
}

TEST_F(PillarPaths, ProgressStaysInRangeAndRises)
{
    slice({{{0, 0, 0}, {10, 10, 3}}, {{30, 30, 0}, {31, 31, 12}}});
    std::vector<SupportPath> paths;
    for (int i = 0; i < 40; ++i) paths.push_back(point(1 + i * 0.5, 5, 60 + i));
    std::vector<int> seen;
    std::vector<PathNodePtr> nodes;
    PillarSupport(&store).generatePaths(nodes, paths, request(), fixtures::recordProgress, &seen, 88, 99);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), 99);
    for (size_t i = 0; i < seen.size(); ++i) {
        EXPECT_GE(seen[i], 88);
        if (i) {
            EXPECT_LE(seen[i - 1], seen[i]);
        }
    }
    EXPECT_EQ(nodes.size(), 40u);
}

TEST(PathNodes, ConnectionsAreReleased)
{
    auto post = std::make_shared<PathNode>();
    auto link = std::make_shared<PathNode>();
    link->setSupportStructureType(STRUCTURE_LINK);
    post->addConnection(link);
    link->addConnection(post);
    link->addConnection(post);
    link->removeConnection(post);
    EXPECT_EQ(link->connections().size(), 1u);
    std::weak_ptr<PathNode> watch = link;
    post->clearConnection();
    link.reset();
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(PathNode().id, -1);
    EXPECT_TRUE(PathNode().hasTop);
}
