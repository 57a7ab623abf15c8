/*
 * Checks BaseFrame from outside: the height it shows, the sides a model box crosses, the side a
 * ray picks and the redraws a pick asks for. The first three tests pass no scene and need no
 * display; the last one builds a Scene and so needs a current GL context. Within a test the calls
 * build on each other, since a frame keeps its last box and picked side.
 */
#include <gtest/gtest.h>

#include "GlContext.h"
#include "graph/BaseFrame.h"
#include "graph/Scene.h"

using graph::BaseFrame;
using zrmesh::AABB;
using zrmesh::Ray;
using zrmesh::Vector2;
using zrmesh::Vector3;

TEST(BaseFrame, ShownHeightFollowsTallVolumes)
{
    BaseFrame tall(Vector3(100, 100, 200), Vector2(100, 100), nullptr);
    EXPECT_EQ(tall.getFrameSize().z, 5.0f);  // no models yet
    // The expected height is the top of the box plus 5, up to the frame's own 200: 30 gives 35,
    // while 199 gives 200 and not 204.
    tall.update(AABB(Vector3(-10, -10, 0), Vector3(10, 10, 30)));
    EXPECT_EQ(tall.getFrameSize().z, 35.0f);
    // An invalid box stands for no models, and the height has to come back down from 35.
    tall.update(AABB::invalid);
    EXPECT_EQ(tall.getFrameSize().z, 5.0f);
    tall.update(AABB(Vector3(-10, -10, 0), Vector3(10, 10, 199)));
    EXPECT_EQ(tall.getFrameSize().z, 200.0f);

    // This frame shows its full height with or without a low model.
    BaseFrame wide(Vector3(192, 120, 200), Vector2(192, 120), nullptr);
    EXPECT_EQ(wide.getFrameSize().z, 200.0f);
    wide.update(AABB(Vector3(-10, -10, 0), Vector3(10, 10, 30)));
    EXPECT_EQ(wide.getFrameSize().z, 200.0f);

    // The region kept in view: 1.75 times the size's length, full height.
    const float reach = 1.75f * Vector3(100, 100, 200).length();
    EXPECT_EQ(tall.getBoundingBox().min, Vector3(-reach, -reach, 0));
    EXPECT_EQ(tall.getBoundingBox().max, Vector3(reach, reach, 200));
}

TEST(BaseFrame, SidesCrossedBeyondTheTolerance)
{
    BaseFrame frame(Vector3(100, 100, 200), Vector2(100, 100), nullptr);
    const AABB inside(Vector3(-50, -50, 0), Vector3(50, 50, 200));
    // Each side is tried just above and just below its tolerance: 0.003 and 0.0025 sideways, 0.006
    // and 0.004 in height. Floats near 200 are about 0.000015 apart, so the pairs stay distinct.
    const struct {
        const char* what;
        Vector3 lo, hi;
        bool crossed;
        bool (BaseFrame::*flag)() const;
    } cases[] = {
        {"left 0.003", {-50.003f, -50, 0}, {50, 50, 200}, true, &BaseFrame::isLeftCrossed},
        {"left 0.0025", {-50.0025f, -50, 0}, {50, 50, 200}, false, &BaseFrame::isLeftCrossed},
        {"right 0.003", {-50, -50, 0}, {50.003f, 50, 200}, true, &BaseFrame::isRightCrossed},
        {"right 0.0025", {-50, -50, 0}, {50.0025f, 50, 200}, false, &BaseFrame::isRightCrossed},
        {"front 0.003", {-50, -50.003f, 0}, {50, 50, 200}, true, &BaseFrame::isFrontCrossed},
        {"front 0.0025", {-50, -50.0025f, 0}, {50, 50, 200}, false, &BaseFrame::isFrontCrossed},
        {"back 0.003", {-50, -50, 0}, {50, 50.003f, 200}, true, &BaseFrame::isBackCrossed},
        {"back 0.0025", {-50, -50, 0}, {50, 50.0025f, 200}, false, &BaseFrame::isBackCrossed},
        {"bottom -0.006", {-50, -50, -0.006f}, {50, 50, 200}, true, &BaseFrame::isBottomCrossed},
        {"bottom -0.004", {-50, -50, -0.004f}, {50, 50, 200}, false, &BaseFrame::isBottomCrossed},
        {"top 200.006", {-50, -50, 0}, {50, 50, 200.006f}, true, &BaseFrame::isTopCrossed},
        {"top 200.004", {-50, -50, 0}, {50, 50, 200.004f}, false, &BaseFrame::isTopCrossed},
    };
    for (const auto& c : cases) {
        // Needed on every pass, because the previous one ended with the check switched off.
        frame.enableBoundaryCheck();
        frame.update(AABB(c.lo, c.hi));
        EXPECT_EQ((frame.*c.flag)(), c.crossed) << c.what;
        // A row pushes the box over one side at most, so the overall answer must equal that side's
        // flag.
        EXPECT_EQ(frame.isOutofFrame(), c.crossed) << c.what;
        // The sliced-file preview switches the test off.
        frame.disableBoundaryCheck();
        frame.update(AABB(c.lo, c.hi));
        EXPECT_FALSE(frame.isOutofFrame()) << c.what;
    }
    frame.enableBoundaryCheck();
    // This box touches the six sides exactly, which does not count as crossing.
    frame.update(inside);
    EXPECT_FALSE(frame.isOutofFrame());
}

TEST(BaseFrame, PickedSides)
{
    BaseFrame frame(Vector3(192, 120, 200), Vector2(192, 120), nullptr);
    const struct {
        Ray ray;
        BaseFrame::FramePicked side;
    } cases[] = {
        {Ray(Vector3(0, -500, 100), Vector3(0, 1, 0)), BaseFrame::FRAME_FRONT},
        {Ray(Vector3(0, 500, 100), Vector3(0, -1, 0)), BaseFrame::FRAME_BACK},
        {Ray(Vector3(-500, 0, 100), Vector3(1, 0, 0)), BaseFrame::FRAME_LEFT},
        {Ray(Vector3(500, 0, 100), Vector3(-1, 0, 0)), BaseFrame::FRAME_RIGHT},
        {Ray(Vector3(0, 0, 500), Vector3(0, 0, -1)), BaseFrame::FRAME_TOP},
        {Ray(Vector3(0, 0, -500), Vector3(0, 0, 1)), BaseFrame::FRAME_BOTTOM},
        // From inside, the wall ahead.
        {Ray(Vector3(0, 0, 100), Vector3(0, 1, 0)), BaseFrame::FRAME_BACK},
        {Ray(Vector3(0, -500, 100), Vector3(0, -1, 0)), BaseFrame::FRAME_NONE},
        {Ray(Vector3(0, -500, 300), Vector3(0, 1, 0)), BaseFrame::FRAME_NONE},
    };
    for (const auto& c : cases) {
        BaseFrame::FramePicked side = BaseFrame::FRAME_NONE;
        // The return value, the side handed back and the side the frame remembers must agree, for
        // misses as well.
        EXPECT_EQ(frame.pointPick(side, c.ray), c.side != BaseFrame::FRAME_NONE);
        EXPECT_EQ(side, c.side);
        EXPECT_EQ(frame.pickedFrame(), c.side);
    }
    BaseFrame::FramePicked side;
    // The last case left nothing picked, so a side is picked again first. The reset then reports
    // true once, and false when there is nothing left to clear.
    frame.pointPick(side, cases[0].ray);
    EXPECT_TRUE(frame.resetPickedFrame());
    EXPECT_EQ(frame.pickedFrame(), BaseFrame::FRAME_NONE);
    EXPECT_FALSE(frame.resetPickedFrame());
}

TEST(BaseFrameGl, ChangingSideAsksForOneRedraw)
{
    ASSERT_TRUE(makeGlContextCurrent()) << "needs an X display: run under xvfb-run -a";
    // Keeps what the Scene constructor prints out of the test's output; the captured text is
    // dropped.
    testing::internal::CaptureStdout();
    graph::Scene scene;
    testing::internal::GetCapturedStdout();
    BaseFrame frame(Vector3(192, 120, 200), Vector2(192, 120), &scene);
    BaseFrame::FramePicked side;
    frame.pointPick(side, Ray(Vector3(0, -500, 100), Vector3(0, 1, 0)));
    EXPECT_EQ(scene.pendingUpdate(), graph::UPDATE_FRAME);
    // Clears the pending request, so that the next check sees only what the second pick adds.
    scene.needRerender(graph::UPDATE_NONE);
    // Twenty higher, but still on the front wall: the side is unchanged, so no redraw is due.
    frame.pointPick(side, Ray(Vector3(0, -500, 120), Vector3(0, 1, 0)));
    EXPECT_EQ(scene.pendingUpdate(), graph::UPDATE_NONE);
    frame.pointPick(side, Ray(Vector3(0, 0, 500), Vector3(0, 0, -1)));
    EXPECT_EQ(side, BaseFrame::FRAME_TOP);
    EXPECT_EQ(scene.pendingUpdate(), graph::UPDATE_FRAME);
}
