/*
 * Checks the estimate of print time and material. TimeConsume takes moves one by one through
 * plan(), queues a block for a move that changes position or e, and calculate() turns the blocks
 * into seconds from their speed-up, cruise and slow-down phases. GcodeConsume does this for each
 * tool and reports minutes, and material as the e total divided by 1000. Feeds are in mm/min, so
 * 3000 means 50 mm/s.
 */
#include <vector>

#include <gtest/gtest.h>

#include "graph/GcodeConsume.h"
#include "graph/TimeConsume.h"
#include "ToolpathFiles.h"

using graph::G1Command;
using graph::GcodeConsume;
using graph::TimeConsume;

namespace {

// Feed comes fourth here, where toolpathtest::move() takes e, so calls cannot be copied between
// the two.
G1Command move(float x, float y, float z, float feed, double e = 0.0, uint8_t tool = 2)
{
    return toolpathtest::move(x, y, z, e, tool, 1, feed);
}

} // namespace

TEST(TimeConsume, StraightMoveProfile)
{
    TimeConsume planner;
    planner.plan(move(0, 0, 0, 3000));
    EXPECT_TRUE(planner.blocks().empty()); // the first move only sets the position
    planner.plan(move(100, 0, 0, 3000));
    ASSERT_EQ(planner.blocks().size(), 1u);
    const float seconds = planner.calculate();
    const TimeConsume::Block& b = planner.blocks()[0];
    EXPECT_FLOAT_EQ(b.nominalSpeed, 50.0f);
    EXPECT_FLOAT_EQ(b.acceleration, 800.0f);
    EXPECT_FLOAT_EQ(b.entrySpeed, 10.0f);
    EXPECT_FLOAT_EQ(b.initialSpeed, 10.0f);
    EXPECT_FLOAT_EQ(b.finalSpeed, 2.0f);
    // Distance is (v1² - v0²) / (2a): (2500 - 100) / 1600 = 1.5 to speed up and (2500 - 4) / 1600
    // = 1.56 to slow down. The times are 40 / 800 = 0.05 s, 96.94 / 50 = 1.9388 s and 48 / 800 =
    // 0.06 s.
    EXPECT_NEAR(b.accelerateUntil, 1.5f, 1e-4);
    EXPECT_NEAR(b.length - b.decelerateAfter, 1.56f, 1e-4);
    EXPECT_NEAR(seconds, 0.05 + 1.9388 + 0.06, 1e-4);
}

TEST(TimeConsume, SpeedsLengthsAndLimits)
{
    {
        // Below F120 the move runs at the minimum speed.
        TimeConsume planner;
        // 60 mm/min is 1 mm/s, raised to the floor of 2 mm/s.
        planner.plan(move(0, 0, 0, 60));
        planner.plan(move(1, 0, 0, 60));
        ASSERT_EQ(planner.blocks().size(), 1u);
        EXPECT_FLOAT_EQ(planner.blocks()[0].nominalSpeed, 2.0f);
    }
    {
        // An e-only move takes |de| as its length; z and e limits bite.
        TimeConsume planner;
        planner.plan(move(0, 0, 0, 600, 0.0));
        planner.plan(move(0, 0, 0, 600, -3.0));
        ASSERT_EQ(planner.blocks().size(), 1u);
        EXPECT_FLOAT_EQ(planner.blocks()[0].length, 3.0f);
        EXPECT_FLOAT_EQ(planner.blocks()[0].acceleration, 2000.0f);
        // e stays at -3, so only z moves. The feed asks for 1000 mm/s, which the z limit cuts to
        // 800.
        planner.plan(move(0, 0, 10, 60000, -3.0));
        ASSERT_EQ(planner.blocks().size(), 2u);
        EXPECT_FLOAT_EQ(planner.blocks()[1].nominalSpeed, 800.0f); // z speed limit
        EXPECT_FLOAT_EQ(planner.blocks()[1].acceleration, 100.0f);
    }
    {
        // A repeated position plans nothing.
        TimeConsume planner;
        planner.plan(move(1, 1, 1, 600));
        planner.plan(move(1, 1, 1, 600));
        EXPECT_TRUE(planner.blocks().empty());
        EXPECT_FLOAT_EQ(planner.calculate(), 0.0f);
    }
}

TEST(TimeConsume, JunctionsLimitEntrySpeed)
{
    // A straight continuation keeps speed; a right-angle corner is limited
    // by the xy speed change of 20 mm/s.
    TimeConsume planner;
    planner.plan(move(0, 0, 0, 3000));
    planner.plan(move(100, 0, 0, 3000));
    planner.plan(move(200, 0, 0, 3000));
    planner.plan(move(200, 100, 0, 3000));
    ASSERT_EQ(planner.blocks().size(), 3u);
    EXPECT_FLOAT_EQ(planner.blocks()[1].maxEntrySpeed, 50.0f);
    // |(0,50) - (50,0)| = 70.7: factor 20 / 70.7 of 50.
    EXPECT_NEAR(planner.blocks()[2].maxEntrySpeed, 50.0f * 20.0f / 70.7107f, 1e-3);
    const float total = planner.calculate();
    // 300 mm at a steady 50 mm/s take 6 s; start, corner and end may add less than one second.
    EXPECT_GT(total, 300.0f / 50.0f);
    EXPECT_LT(total, 300.0f / 50.0f + 1.0f);
    for (const TimeConsume::Block& b : planner.blocks()) {
        EXPECT_EQ(b.recalculate, 0);
        // The phases must keep their order: slowing down cannot begin before speeding up has
        // ended.
        EXPECT_LE(b.accelerateUntil, b.decelerateAfter);
        EXPECT_LE(b.decelerateAfter, b.length + 1e-4f);
    }
}

TEST(GcodeConsume, MaterialsAndTools)
{
    // The jump back to x 0 at the tool change costs no time, because a planner's first move only
    // sets its position. The last move must change neither material nor time.
    std::vector<G1Command> moves = {move(0, 0, 0, 3000, 0.0, 2), move(100, 0, 0, 3000, 1500.0, 2),
                                    move(0, 0, 0, 3000, 0.0, 1), move(100, 0, 0, 3000, 500.0, 1),
                                    move(50, 0, 0, 3000, -1.0, 1)}; // negative: skipped
    GcodeConsume consume(moves);
    EXPECT_FLOAT_EQ(consume.getExtrusionConsume(graph::EXTRUDER_SECOND), 1.5f);
    EXPECT_FLOAT_EQ(consume.getExtrusionConsume(graph::EXTRUDER_FIRST), 0.5f);
    // Two independent planners of the same move: twice its time. The e axis
    // limits both (1500 mm of filament over 100 mm), so compare with one.
    TimeConsume one;
    one.plan(moves[0]);
    one.plan(moves[1]);
    TimeConsume two;
    two.plan(moves[2]);
    two.plan(moves[3]);
    EXPECT_NEAR(consume.getTimeConsume(), (one.calculate() + two.calculate()) / 60.0f, 1e-5);
}

TEST(GcodeConsume, LayersCarryExtrusionAndSkipEmptyGroups)
{
    graph::LayerCommand layer;
    layer.paths.resize(3);
    layer.paths[0].moves = {move(0, 0, 0, 3000, 0.0), move(100, 0, 0, 3000, 10.0)};
    // Empty group: adds nothing.
    layer.paths[2].moves = {move(100, 0, 0, 3000, 10.0), move(0, 0, 0, 3000, 25.0)};
    GcodeConsume consume(std::vector<graph::LayerCommand>{layer, graph::LayerCommand()});
    // e runs on from 10 to 25 across the groups, so the total is 25 / 1000.
    EXPECT_FLOAT_EQ(consume.getExtrusionConsume(graph::EXTRUDER_SECOND), 0.025f);
    EXPECT_FLOAT_EQ(consume.getExtrusionConsume(graph::EXTRUDER_FIRST), 0.0f);
    GcodeConsume single(layer.paths[0].moves);
    // Both filled groups run 100 mm at the same feed, and each is timed as a run of its own.
    EXPECT_NEAR(consume.getTimeConsume(), 2.0f * single.getTimeConsume(), 1e-5);

    // Ready values are returned as given, without scaling: time, first extruder, second extruder.
    GcodeConsume given(12.0f, 0.25f, 0.75f);
    EXPECT_FLOAT_EQ(given.getTimeConsume(), 12.0f);
    EXPECT_FLOAT_EQ(given.getExtrusionConsume(graph::EXTRUDER_FIRST), 0.25f);
    EXPECT_FLOAT_EQ(given.getExtrusionConsume(graph::EXTRUDER_SECOND), 0.75f);
}
