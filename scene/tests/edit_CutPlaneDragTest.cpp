// Window-driven cut plane and eraser operations, in a top view.
// GLEW must come before any Qt OpenGL header.
#include <GL/glew.h>

#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include "EditFixtures.h"
#include "EditTopView.h"
#include "EditManagerImpl.h"
#include "SceneManagerImpl.h"
#include "draw_Target.h"
#include "graph/BaseFrame.h"
#include "graph/Eraser.h"

using namespace edittest;
using zrmesh::Vector2;

namespace {

class WindowEdit : public TopViewTest {
protected:
    void SetUp() override
    {
        TopViewTest::SetUp();
        scene()->setEraser(nullptr);
    }
    void TearDown() override
    {
        edit.removeCutPlane();
        scene()->setEraser(nullptr);
        TopViewTest::TearDown();
    }

    std::shared_ptr<graph::MeshModel> pickBox(const Vector3& lo, const Vector3& hi)
    {
        auto model = std::make_shared<graph::MeshModel>(testmesh::box(lo, hi));
        scene()->addModel(model);
        picks()->addModel(model);
        return model;
    }
};

// Seen from above, a drawn line gives a vertical plane through it whose
// normal points to +x, whichever way the line was drawn.
TEST_F(WindowEdit, ADrawnLineGivesTheSamePlaneBothWays)
{
    pickBox(Vector3(-10, -10, 0), Vector3(10, 10, 10));
    const Vector2 a = window(Vector3(-20, -30, 0));
    const Vector2 b = window(Vector3(20, 30, 0));
    const zrmesh::Plane forward = edit.getCutPlane(a.x, a.y, b.x, b.y);
    const zrmesh::Plane backward = edit.getCutPlane(b.x, b.y, a.x, a.y);
    EXPECT_GE(forward.normal.x, 0.0f);
    EXPECT_NEAR(forward.normal.length(), 1.0f, 1e-5f);
    EXPECT_NEAR(forward.normal.z, 0.0f, 1e-4f);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(forward.normal[i], backward.normal[i], 1e-4f);
    }
    EXPECT_NEAR(forward.d, backward.d, 1e-3f);
    // The line's ends lie on the plane.
    const Vector3 end = scene()->viewportToScene(int(b.x), int(b.y), 0.0f);
    EXPECT_NEAR(forward.getDistance(end), 0.0f, 1e-3f);

    EXPECT_EQ(edit.addCutPlane(a.x, a.y, b.x, b.y), 0);
    EXPECT_EQ(edit.cutPlaneType(), 0);
    EXPECT_TRUE(edit.cutPlane().isVisible());
    EXPECT_EQ(scene()->cutPlane(), &edit.cutPlane());
}

// The plane follows the mouse's movement projected on its normal.
TEST_F(WindowEdit, DraggingMovesThePlaneAlongItsNormal)
{
    pickBox(Vector3(-10, -10, 0), Vector3(10, 10, 10));
    ASSERT_TRUE(edit.addCutPlane(graph::CPT_AXIS_X));
    float a, b, c, before;
    ASSERT_TRUE(edit.getCutPlaneInfo(a, b, c, before));
    const Vector2 from = window(Vector3(0, 0, 5));
    const Vector2 to = window(Vector3(3, 0, 5));
    const float depth = scene()->sceneToViewport(Vector3(0, 0, 5)).z;
    const float moved = scene()->viewportToScene(int(to.x), int(to.y), depth).x -
                        scene()->viewportToScene(int(from.x), int(from.y), depth).x;
    ASSERT_NEAR(moved, 3.0f, 0.5f);

    EXPECT_FALSE(edit.beginDragCutPlane(from.x, from.y)) << "the press was not on the plane";
    ASSERT_TRUE(edit.dragCutPlane(to.x, to.y));
    float after;
    ASSERT_TRUE(edit.getCutPlaneInfo(a, b, c, after));
    EXPECT_NEAR(after - before, moved, 1e-4f);
    // A second step at the same point moves nothing more.
    ASSERT_TRUE(edit.dragCutPlane(to.x, to.y));
    ASSERT_TRUE(edit.getCutPlaneInfo(a, b, c, after));
    EXPECT_NEAR(after - before, moved, 1e-4f);
    EXPECT_TRUE(edit.endDragCutPlane());

    edit.cutPlane().setPicked(true);
    EXPECT_TRUE(edit.beginDragCutPlane(from.x, from.y));
}

// A horizontal drag moves the brush with the point under the mouse at its
// height; a switch to vertical and back does not make it jump.
TEST_F(WindowEdit, TheBrushFollowsTheDrag)
{
    pickBox(Vector3(-10, -10, 0), Vector3(10, 10, 10));
    graph::EraserParam param;
    param.eraseKind = 1;
    param.shape = 0;
    param.size = 4;
    param.height = 4;
    edit.showEraser(param);
    const std::shared_ptr<graph::Eraser> brush = scene()->eraser();
    brush->setPosition(Vector3(0, 0, 2));
    const Vector2 start = window(Vector3(0, 0, 2));
    const int x = int(start.x), y = int(start.y);
    auto under = [&](int px, int py) {
        return scene()->getPointOnXYPlane(Vector2(float(px), float(py)), 2.0f, true).point;
    };

    edit.dragEraser(x + 30, y, false);
    EXPECT_EQ(brush->position(), Vector3(0, 0, 2)) << "no drag yet";
    edit.beginDragEraser(x, y);
    edit.dragEraser(x + 30, y, false);
    const Vector3 step = under(x + 30, y) - under(x, y);
    ASSERT_GT(std::fabs(step.x) + std::fabs(step.y), 1.0f);
    EXPECT_NEAR(brush->position().x, step.x, 1e-4f);
    EXPECT_NEAR(brush->position().y, step.y, 1e-4f);
    const Vector3 held = brush->position();
    edit.dragEraser(x + 60, y + 40, true);
    EXPECT_EQ(brush->position(), held) << "the first vertical step only takes a reference";
    edit.dragEraser(x + 90, y + 80, false);
    EXPECT_EQ(brush->position(), held) << "nor does the first horizontal one";
    edit.endDragEraser();
    edit.dragEraser(x, y, false);
    EXPECT_EQ(brush->position(), held);

    // Setting from a window point takes x and y there, within the platform.
    ASSERT_EQ(edit.setEraser(x, y, false), 0);
    EXPECT_NEAR(brush->position().x, under(x, y).x, 1e-4f);
    EXPECT_NEAR(brush->position().y, under(x, y).y, 1e-4f);
    EXPECT_FLOAT_EQ(brush->position().z, 2.0f);
    EXPECT_EQ(scene()->eraser(), brush);
    ASSERT_EQ(edit.setEraser(5000, 5000, false), 0);
    const zrmesh::Vector3 frame = scene()->getBaseFrame()->getFrameSize();
    EXPECT_LE(std::fabs(brush->position().x), frame.x);
    EXPECT_LE(std::fabs(brush->position().y), frame.y);
}

} // namespace
