#include <gtest/gtest.h>

#include <cmath>

#include "PillarSupport.h"
#include "PostFixtures.h"
#include "SupportCombination.h"

using fixtures::BoxStore;
using fixtures::farStore;
using fixtures::layersOf;
using fixtures::post;
using namespace support;

namespace {

SupportParam request(bool exterior = false)
{
    SupportParam p = fixtures::programRequest();
    p.exteriorSupport = exterior;
    return p;
}

// A routed post standing on the platform: tip only, before its base.
SupportPath platformPost(double x, double y = 0.0, int top = 200) { return post(x, y, {top, top - 19}); }

struct Combined {
    std::vector<SupportPath> paths;
    std::vector<SupportPath> branches;
    std::vector<int> progress;
};

Combined combine(std::vector<SupportPath> paths, const SupportParam& p = request(),
                 ModelSliceData& store = farStore().store)
{
    Combined c;
    c.paths = std::move(paths);
    SupportCombination(&store, p).combinateSupports(c.paths, c.branches, 25.0f, fixtures::recordProgress,
                                                    &c.progress, 91, 96);
    return c;
}

} // namespace

TEST(TreeCombination, ReachAndSlopeOfTheDefaults)
{
    SupportCombination c(nullptr, SupportParam());
    // 3.6 mm spacing x 1.5.
    EXPECT_EQ(c.maxDist, 54000.0f);
    EXPECT_EQ(c.maxDistSquared, 54000.0 * 54000.0);
    EXPECT_EQ(c.slope, 1.0f);
    SupportParam p;
    p.space = 2.0f;
    c.setSupportParam(p);
    EXPECT_EQ(c.maxDist, 30000.0f);
}

TEST(TreeCombination, TwoPathsOrFewerAreLeftAlone)
{
    Combined c = combine({platformPost(0), platformPost(3)});
    EXPECT_TRUE(c.branches.empty());
    EXPECT_TRUE(c.progress.empty());
    EXPECT_EQ(layersOf(c.paths[0]), (std::vector<int>{200, 181}));
}

TEST(TreeCombination, MiddleOfThreeInALineForksIntoBoth)
{
    for (bool exterior : {false, true}) {
        Combined c = combine({platformPost(0), platformPost(3), platformPost(6)}, request(exterior));
        ASSERT_EQ(c.paths.size(), 3u);
        // Tips of 19 layers: joints from layer 162 down; the fork drops
        // 3 mm / 0.1 mm = 30 layers to each neighbour.
        EXPECT_EQ(layersOf(c.paths[0]), (std::vector<int>{200, 181}));
        EXPECT_EQ(layersOf(c.paths[2]), (std::vector<int>{200, 181}));
        EXPECT_EQ(layersOf(c.paths[1]), (std::vector<int>{200, 181, 162}));
        EXPECT_FALSE(c.paths[1].hasBottom);
        ASSERT_EQ(c.branches.size(), 2u) << exterior;
        const SupportPath& left = c.branches[0];
        const SupportPath& right = c.branches[1];
        EXPECT_EQ(left.points[0].point, mmToIntPoint(3, 0));
        EXPECT_EQ(left.points[1].point, mmToIntPoint(0, 0));
        EXPECT_EQ(right.points[1].point, mmToIntPoint(6, 0));
        EXPECT_EQ(layersOf(left), (std::vector<int>{162, 132}));
        EXPECT_EQ(layersOf(right), (std::vector<int>{162, 132}));
        EXPECT_FALSE(left.hasTop);
        EXPECT_FALSE(left.hasBottom);
        EXPECT_EQ(left.id, 0);
        ASSERT_FALSE(c.progress.empty());
        EXPECT_EQ(c.progress.back(), 96);
        for (size_t i = 1; i < c.progress.size(); ++i) EXPECT_LE(c.progress[i - 1], c.progress[i]);
    }
    // A spacing that is not a whole number of layers rounds the drop up.
    Combined c = combine({platformPost(0), platformPost(2.55), platformPost(5.1)});
    ASSERT_EQ(c.branches.size(), 2u);
    EXPECT_EQ(layersOf(c.branches[0]), (std::vector<int>{162, 162 - 26}));
}

TEST(TreeCombination, NeighboursThatCannotCarryABranch)
{
    // Off the line by 30 degrees as seen from the fork.
    const double off = 3.0 * std::tan(30.0 * 3.14159265358979 / 180.0);
    Combined bent = combine({platformPost(0), platformPost(3), platformPost(6, off)});
    EXPECT_TRUE(bent.branches.empty());
    // 20 degrees is still within reach.
    const double slight = 3.0 * std::tan(20.0 * 3.14159265358979 / 180.0);
    EXPECT_EQ(combine({platformPost(0), platformPost(3), platformPost(6, slight)}).branches.size(), 2u);

    // Beyond the reach of 5.4 mm.
    EXPECT_TRUE(combine({platformPost(0), platformPost(5.5), platformPost(11)}).branches.empty());

    // The joint would lie below the neighbour's lowest joint layer (its
    // base zone of 20 layers).
    EXPECT_TRUE(combine({platformPost(0, 0, 60), platformPost(3, 0, 70), platformPost(6, 0, 60)}).branches.empty());

    // A block in the way of the right branch, below the fork.
    BoxStore blocked({{{4.2, -1, 14}, {4.8, 1, 15}}});
    Combined c = combine({platformPost(0), platformPost(3), platformPost(6)}, request(), blocked.store);
    EXPECT_TRUE(c.branches.empty());
}

TEST(TreeCombination, PostsOnTheModel)
{
    // On the model: tip, foot top and landing.
    auto onModel = [](double x) { return post(x, 0, {200, 181, 90, 71}, true, true); };
    // A platform post never forks into posts on the model.
    Combined c = combine({onModel(0), platformPost(3), onModel(6)});
    EXPECT_TRUE(c.branches.empty());

    // A post on the model forking into platform posts reaches the
    // platform through them: it stays, with its branches, even exterior
    // only; the landing goes and the foot top becomes the fork.
    c = combine({platformPost(0), onModel(3), platformPost(6)}, request(true));
    ASSERT_EQ(c.paths.size(), 3u);
    ASSERT_EQ(c.branches.size(), 2u);
    EXPECT_EQ(layersOf(c.paths[1]), (std::vector<int>{200, 181, 162}));
    EXPECT_FALSE(c.paths[1].hasBottom);

    // Exterior only: posts on the model that fork only into posts on the
    // model vanish with their branches, as do those that do not fork.
    c = combine({onModel(0), onModel(3), onModel(6), platformPost(20)}, request(true));
    ASSERT_EQ(c.paths.size(), 1u);
    EXPECT_EQ(c.paths[0].points[0].point, mmToIntPoint(20, 0));
    EXPECT_TRUE(c.branches.empty());
    c = combine({onModel(0), onModel(3), onModel(6), platformPost(20)}, request(false));
    EXPECT_EQ(c.paths.size(), 4u);
    EXPECT_EQ(c.branches.size(), 2u);
}

TEST(TreeCombination, ShortPostOnTheModelNeverForksBelowItsLanding)
{
    // A post of tip and landing only, landing 0.5 mm under its tip's end,
    // between two platform posts. With the default tip its fork layer
    // (162) lies below its landing: forking there, its trunk would run on
    // through what it stands on, so it stays as built. A short tip puts the
    // fork layer (177) above the landing: it forks and ends there, and the
    // base stage must not carry it on down.
    struct Case {
        float tipAngle;
        size_t branches;
        std::vector<int> forked;
    };
    for (const Case& k : {Case{20.0f, 0, {200, 181, 176}}, Case{60.0f, 2, {200, 181, 177}}}) {
        SupportParam p = request();
        p.structureParam.tipAngle = k.tipAngle;
        std::vector<SupportPath> paths{platformPost(0), post(3, 0, {200, 181, 176}, true, true), platformPost(6)};
        Combined c = combine(paths, p);
        EXPECT_EQ(c.branches.size(), k.branches) << k.tipAngle;
        EXPECT_EQ(layersOf(c.paths[1]), k.forked) << k.tipAngle;
        EXPECT_EQ(c.paths[1].hasBottom, k.branches == 0) << k.tipAngle;
        for (const SupportPath& branch : c.branches) EXPECT_GT(branch.points[0].layer, 176);
        PillarSupport pillar(&farStore().store);
        std::vector<PathNodePtr> unused;
        pillar.generatePaths(unused, {}, p, nullptr, nullptr, 0, 100);
        pillar.makeSupportBase(c.paths, p, 0, 100);
        EXPECT_EQ(layersOf(c.paths[1]), k.forked) << k.tipAngle;
        // The others get their bases.
        EXPECT_EQ(layersOf(c.paths[0]), (std::vector<int>{200, 181, 4, 0})) << k.tipAngle;
    }
}

TEST(TreeCombinationDeath, NullNodeIsAProgrammingError)
{
    SupportCombination c(nullptr, SupportParam());
    EXPECT_DEATH(c.optimizeCombination(nullptr), "node");
}

TEST(TreeCombination, PillarStageHandsOnForksAsBranchNodes)
{
    // Three support points over empty platform, 3 mm apart.
    std::vector<SupportPath> points;
    for (double x : {0.0, 3.0, 6.0}) points.push_back(post(x, 0, {200}));
    PillarSupport pillar(&farStore().store);
    std::vector<PathNodePtr> nodes;
    std::vector<int> seen;
    SupportParam p = request();
    pillar.generatePaths(nodes, points, p, fixtures::recordProgress, &seen, 88, 99);
    ASSERT_EQ(nodes.size(), 5u);
    EXPECT_EQ(layersOf(*nodes[0]), (std::vector<int>{200, 181, 4, 0}));
    EXPECT_EQ(layersOf(*nodes[1]), (std::vector<int>{200, 181, 162}));
    EXPECT_EQ(layersOf(*nodes[3]), (std::vector<int>{162, 132}));
    EXPECT_EQ(layersOf(*nodes[4]), (std::vector<int>{162, 132}));
    for (int mark : {88, 91, 96, 97, 99}) EXPECT_NE(std::find(seen.begin(), seen.end(), mark), seen.end()) << mark;

    p.yConnection = false;
    pillar.generatePaths(nodes, points, p, nullptr, nullptr, 88, 99);
    EXPECT_EQ(nodes.size(), 3u);
}
