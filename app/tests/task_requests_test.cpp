/*
 * Checks how support, hollow and base settings are turned into the requests handed to the engine
 * side. The support cases start from one filled-in solution, change its raft shape or tip, convert
 * it and pass the nested generator part to a shared check. The outer raft fields are compared in
 * each test, because the full request and the preparation request fill them differently.
 */
#include "back/TaskRequests.h"

#include <gtest/gtest.h>

namespace {

// A solution whose every value differs from the records' defaults.
SupportPref solution()
{
    SupportPref p;
    p.overhagThresh = 52.0;
    p.space = 3.25;
    p.raiseHeight = 4.5;
    p.linkPosts = true;
    p.yConnection = false;
    p.exteriorSupport = false;
    p.tipSize = 0.45;
    p.tipAngle = 33.0;
    p.postSize = 1.1;
    p.baseSize = 2.2;
    p.baseHeight = 0.7;
    p.tipBall = true;
    p.tipBallSize = 0.65;
    p.bottomSupport = true;
    p.bottomThickness = 1.3;
    p.raftShape = 1;
    p.raftOffset = 1.75;
    p.raftHeight = 0.35;
    return p;
}

// The generator part carries the solution, with the fixed values.
void expectGenerator(const support::SupportParam& g, const SupportPref& p, float raftHeight)
{
    EXPECT_EQ(g.type, support::SUPPORT_TYPE_PILLAR);
    // These literals repeat the numbers in solution(), so a number changed there must change here
    // too; the flags are read from p instead.
    EXPECT_FLOAT_EQ(g.overhangAngle, 52.0f);
    EXPECT_FLOAT_EQ(g.space, 3.25f);
    // Nothing in solution() sets 0.1, nor the combine ratio of 1.5 below: both must come out the
    // same for every request.
    EXPECT_FLOAT_EQ(g.layerHeight, 0.1f);
    EXPECT_EQ(g.exteriorSupport, p.exteriorSupport);
    EXPECT_EQ(g.linkPosts, p.linkPosts);
    EXPECT_EQ(g.bottomSupport, p.bottomSupport);
    EXPECT_EQ(g.yConnection, p.yConnection);
    EXPECT_FLOAT_EQ(g.bottomThickness, 1.3f);
    EXPECT_FLOAT_EQ(g.raiseHeight, 4.5f);
    EXPECT_FLOAT_EQ(g.combineRatio, 1.5f);
    // Passed in by the caller, since the same solution gives 0.35, 0 or 0.2 depending on the
    // request and the shape.
    EXPECT_FLOAT_EQ(g.raftHeight, raftHeight);
    const support::SupportStructureParam& s = g.structureParam;
    EXPECT_EQ(s.tipType, p.tipBall ? 1 : 2);
    EXPECT_FLOAT_EQ(s.postSize, 1.1f);
    EXPECT_FLOAT_EQ(s.tipSize, 0.45f);
    EXPECT_FLOAT_EQ(s.tipAngle, 33.0f);
    // Expected even with a plain tip: the ball size is carried over whatever the tip type.
    EXPECT_FLOAT_EQ(s.tipBallSize, 0.65f);
    EXPECT_FLOAT_EQ(s.baseSize, 2.2f);
    EXPECT_FLOAT_EQ(s.baseHeight, 0.7f);
}

TEST(TaskRequests, SupportRequestByRaftShapeAndTip)
{
    const struct {
        int raftShape;
        bool tipBall;
        int raftType;
        float raftHeight;
    } cases[] = {
        {1, true, 2, 0.35f},  // following the footprint: a projection raft
        {2, true, 1, 0.35f},  // rectangular
        {0, true, 0, 0.0f},   // none: no height anywhere
        {7, false, 0, 0.0f},  // an unknown shape is none; a plain tip
        {1, false, 2, 0.35f},
    };
    for (const auto& c : cases) {
        // Names the case when a check inside expectGenerator fails, as its line number alone would
        // not.
        SCOPED_TRACE(testing::Message() << "shape " << c.raftShape << " ball " << c.tipBall);
        SupportPref p = solution();
        p.raftShape = c.raftShape;
        p.tipBall = c.tipBall;
        const graph::SupportParam r = supportRequest(p);
        EXPECT_EQ(r.raftType, c.raftType);
        EXPECT_FLOAT_EQ(r.raftHeight, c.raftHeight);
        EXPECT_FLOAT_EQ(r.raftOffset, 1.75f) << "the margin is kept without a raft too";
        expectGenerator(r.supportParam, p, c.raftHeight);
    }
}

TEST(TaskRequests, PreparationHasOnlyTheGeneratorWithItsOwnRaft)
{
    for (int shape : {0, 1, 2}) {
        SCOPED_TRACE(shape);
        SupportPref p = solution();
        p.raftShape = shape;
        const graph::SupportParam r = prepareSupportRequest(p);
        // The outer raft stays empty for each shape, though the solution holds a height of 0.35
        // and an offset of 1.75.
        EXPECT_EQ(r.raftType, 0);
        EXPECT_FLOAT_EQ(r.raftHeight, 0.0f);
        EXPECT_FLOAT_EQ(r.raftOffset, 0.0f);
        expectGenerator(r.supportParam, p, 0.2f);
    }
}

TEST(TaskRequests, HollowAndBaseRequests)
{
    // Thickness comes first in the settings; two different numbers reveal a swap.
    const support::SimpleHollowParam h = hollowRequest(CfgExtractShell{2.0, 0.1});
    EXPECT_FLOAT_EQ(h.precision, 0.1f);
    EXPECT_FLOAT_EQ(h.shellThickness, 2.0f);

    const graph::DentalBaseParam b = baseRequest(CfgDentalBase{3.5, 2, false});
    EXPECT_FLOAT_EQ(b.height, 3.5f);
    EXPECT_EQ(b.holePosition, 2);
    EXPECT_FALSE(b.smooth);
}

} // namespace
