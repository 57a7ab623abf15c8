// GLEW must come before any Qt OpenGL header.
#include <GL/glew.h>

#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include "SceneManagerImpl.h"
#include "SlcFixtures.h"
#include "TestMeshes.h"
#include "draw_Target.h"
#include "graph/CommandManager.h"
#include "graph/MeshModel.h"
#include "graph/ModelManipulation.h"
#include "graph/PickContainer.h"
#include "graph/PublicFunc.h"
#include "graph/RenderSlcData.h"
#include "graph/Scene.h"
#include "graph/Singleton.h"
#include "graph/SlcModel.h"

using zrmesh::Matrix4;
using zrmesh::Vector2;
using zrmesh::Vector3;

namespace {

const QString kPinPath = QStringLiteral(SV_TEST_DATA_DIR "/../../data/drawingpin.stl");

graph::Scene* scene()
{
    return graph::Singleton<graph::Scene>::instance();
}
graph::PickContainer* picks()
{
    return graph::Singleton<graph::PickContainer>::instance();
}
graph::CommandStack& history()
{
    return graph::Singleton<graph::CommandManager>::instance()->stack(graph::RENDER_MODE_MODEL);
}

void expectNear(const Matrix4& a, const Matrix4& b, float tolerance = 1e-5f)
{
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            EXPECT_NEAR(a[r][c], b[r][c], tolerance) << r << "," << c;
        }
    }
}

bool finite(const Matrix4& m)
{
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            if (!std::isfinite(m[r][c])) {
                return false;
            }
        }
    }
    return true;
}

class GizmoGl : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(drawtest::initShaders()) << "needs an X display: run under xvfb-run -a";
        testing::internal::CaptureStdout();
        manager.initialize(192, 120, 200, 192, 120, {}, kPinPath);
        testing::internal::GetCapturedStdout();
        reset();
        scene()->setModelManipulation(&gizmo);
    }
    void TearDown() override { reset(); }
    void reset()
    {
        scene()->setModelManipulation(nullptr);
        scene()->clearModel();
        scene()->setRenderMode(graph::RENDER_MODE_MODEL, true);
        for (int m = 0; m < graph::CommandManager::kHistoryCount; ++m) {
            graph::Singleton<graph::CommandManager>::instance()->stack(graph::RenderMode(m)).clearCommand();
        }
        picks()->reset();
        scene()->setViewPort(0, 0, 800, 600);
        scene()->setProjectionMode(graph::PROJECTION_PERSPECTIVE);
        scene()->setScale(1.0f, Vector3::zero);
        scene()->setTranslate(Vector3::zero);
        scene()->setView(graph::VIEW_HOME);
    }

    std::shared_ptr<graph::MeshModel> select(const Vector3& lo, const Vector3& hi)
    {
        auto model = std::make_shared<graph::MeshModel>(testmesh::box(lo, hi));
        scene()->addModel(model);
        picks()->addModel(model);
        return model;
    }
    // The window point (unrounded) of a scene point.
    static Vector2 window(const Vector3& p)
    {
        const Vector3 w = scene()->sceneToViewport(p);
        return Vector2(w.x, w.y);
    }
    // A point in the middle of a ring's band at an angle where no other ring lies.
    Vector2 onZRing(float degrees) const
    {
        const float r = gizmo.ringRadius() + 1.0f;
        const float a = degrees * float(M_PI) / 180.0f;
        return window(gizmo.ringCentre() + Vector3(r * std::cos(a), r * std::sin(a), 0));
    }

    graph::SceneManagerImpl manager;
    graph::ModelManipulation gizmo;
};

} // namespace

TEST_F(GizmoGl, RingsSurroundTheSelectionAndOnlyZForSlc)
{
    select(Vector3(-5, -5, 0), Vector3(5, 5, 10));
    gizmo.setDraggingMode(graph::DRAGGING_ROTATE);
    EXPECT_EQ(gizmo.shownRings(), graph::ROTATE_AXIS_X | graph::ROTATE_AXIS_Y | graph::ROTATE_AXIS_Z);
    EXPECT_NEAR(gizmo.ringRadius(), 32.0f, 1e-4f) << "a sixth of the platform's 192 mm";
    EXPECT_NEAR(gizmo.ringCentre().z, 5.0f, 1e-5f);

    EXPECT_EQ(gizmo.pickRotateAxis(onZRing(-45).x, onZRing(-45).y), graph::ROTATE_AXIS_Z);
    EXPECT_TRUE(gizmo.needRerenderRotateCircle());
    EXPECT_EQ(gizmo.pickRotateAxis(3, 3), 0);

    picks()->reset();
    auto slc = std::make_shared<graph::SlcModel>();
    slc->setData(std::make_shared<graph::RenderSlcData>(testslc::stack({testslc::square(-5, -5, 5, 5)}, 30)));
    scene()->addModel(slc);
    picks()->addModel(slc);
    gizmo.showRotateCircle();
    EXPECT_EQ(gizmo.shownRings(), graph::ROTATE_AXIS_Z);

    gizmo.setIsSnap(true);
    EXPECT_FALSE(gizmo.isRotateCircleShown());
    EXPECT_FALSE(gizmo.needRerenderRotateCircle());
    gizmo.setIsSnap(false);
    EXPECT_EQ(gizmo.shownRings(), graph::ROTATE_AXIS_Z);
    gizmo.setEnableCircle(false);
    EXPECT_FALSE(gizmo.isRotateCircleShown());
    gizmo.setEnableCircle(true);
    EXPECT_TRUE(gizmo.isRotateCircleShown());
}

TEST_F(GizmoGl, AMoveShowsItsReadOutAndUndoesInOneStep)
{
    auto model = select(Vector3(-5, -5, 0), Vector3(5, 5, 10));
    // From above, orthographic and zoomed so that 12.5 mm is a whole number of pixels.
    scene()->setProjectionMode(graph::PROJECTION_ORTHOGRAPHIC);
    scene()->setView(graph::VIEW_TOP);
    auto planeX = [](float px, float py) {
        return scene()->getPointOnXYPlane(Vector2(px, py), 0.0f, true).point.x;
    };
    const Vector2 p0(std::round(window(Vector3::zero).x), std::round(window(Vector3::zero).y));
    const float mmPerPixel = (planeX(p0.x + 100, p0.y) - planeX(p0.x, p0.y)) / 100.0f;
    const int pixels = int(std::ceil(12.5f / mmPerPixel));
    scene()->setScale(pixels * mmPerPixel / 12.5f, Vector3::zero);
    const Vector2 press(std::round(window(Vector3::zero).x), std::round(window(Vector3::zero).y));
    const float moved = planeX(press.x + pixels, press.y) - planeX(press.x, press.y);
    ASSERT_NEAR(moved, 12.5f, 0.003f);

    gizmo.setDraggingMode(graph::DRAGGING_TRANSLATE);
    gizmo.beginDrag(press);
    gizmo.drag(Vector2(press.x + 20, press.y + 20), false);
    EXPECT_FALSE(gizmo.isRotateCircleShown()) << "the rings hide while moving";
    gizmo.drag(Vector2(press.x + pixels, press.y), false);
    EXPECT_NEAR(model->aabb().min.x, -5.0f + moved, 1e-4f);
    EXPECT_EQ(gizmo.xText().text, QStringLiteral("X = 12.50mm"));
    const Vector2 tip = window(Vector3(moved, 0, 0));
    EXPECT_NEAR(gizmo.xText().x, int(tip.x), 1);
    EXPECT_NEAR(gizmo.xText().y, int(tip.y), 1);
    EXPECT_FLOAT_EQ(gizmo.xText().color[0], 1.0f);
    EXPECT_EQ(gizmo.zText().text, QString()) << "no vertical move";
    gizmo.endDrag();
    EXPECT_TRUE(gizmo.xText().text.isEmpty());
    EXPECT_TRUE(gizmo.isRotateCircleShown());
    ASSERT_EQ(history().undoCount(), 1);
    EXPECT_NEAR(model->aabb().min.x, -5.0f + moved, 1e-4f) << "recording keeps the move";
    ASSERT_TRUE(history().undo());
    expectNear(model->transformedMatrix(), Matrix4::identity);

    // Back to the press point: a command with no offset.
    gizmo.beginDrag(press);
    gizmo.drag(Vector2(press.x + 30, press.y + 10), false);
    gizmo.drag(press, false);
    gizmo.endDrag();
    EXPECT_EQ(history().undoCount(), 1);
    expectNear(model->transformedMatrix(), Matrix4::identity);
}

TEST_F(GizmoGl, AVerticalMoveLiftsTheModel)
{
    auto model = select(Vector3(-5, -5, 0), Vector3(5, 5, 10));
    gizmo.setDraggingMode(graph::DRAGGING_TRANSLATE);
    const Vector2 press = window(Vector3(0, 0, 5));
    gizmo.beginDrag(press);
    gizmo.drag(Vector2(press.x, press.y + 10), true);
    gizmo.drag(Vector2(press.x, press.y + 40), true);
    EXPECT_GT(model->aabb().min.z, 1.0f);
    EXPECT_FALSE(gizmo.zText().text.isEmpty());
    gizmo.endDrag();
    EXPECT_EQ(history().undoCount(), 1);
}

TEST_F(GizmoGl, ARingDragPastAFullTurnStaysContinuousAndEndsOnThePlatform)
{
    auto model = select(Vector3(-5, -5, 3), Vector3(5, 5, 13));
    gizmo.setDraggingMode(graph::DRAGGING_ROTATE);
    ASSERT_EQ(gizmo.pickRotateAxis(onZRing(-45).x, onZRing(-45).y), graph::ROTATE_AXIS_Z);
    gizmo.beginDrag(onZRing(-45));
    for (float a : {0.f, 45.f, 90.f, 135.f, 180.f, 225.f, 270.f, 315.f, 360.f}) {
        gizmo.drag(onZRing(a), false);
    }
    // 315 degrees on round to 360 again: 405 swept, whole pixels cost under a degree.
    EXPECT_NEAR(gizmo.endAngle(), 720.0f, 1.0f) << "unwrapped past 360";
    const float swept = gizmo.endAngle() - gizmo.beginAngle();
    EXPECT_NEAR(gizmo.arcDegree(), swept - 360.0f, 1e-4f);
    EXPECT_NEAR(gizmo.arcDegree(), 45.0f, 1.0f);
    EXPECT_EQ(gizmo.zText().text, QString::number(double(swept - 360.0f), 'f', 2) + QChar(0x00B0));
    // The group turned by 45 degrees (one turn dropped): its box grows by sqrt 2.
    const float a = (swept - 360.0f) * float(M_PI) / 180.0f;
    EXPECT_NEAR(model->aabb().getSize().x, 10.0f * (std::cos(a) + std::sin(a)), 0.01f);
    gizmo.endDrag();
    ASSERT_EQ(history().undoCount(), 1);
    EXPECT_NEAR(model->aabb().min.z, 0.0f, 1e-4f) << "a rotation ends on the platform";
    ASSERT_TRUE(history().undo());
    expectNear(model->transformedMatrix(), Matrix4::identity);
}

TEST_F(GizmoGl, APickLineAlongTheRingPlaneNeverTurnsTheModel)
{
    auto model = select(Vector3(-5, -5, 0), Vector3(5, 5, 10));
    gizmo.setDraggingMode(graph::DRAGGING_ROTATE);
    ASSERT_EQ(gizmo.pickRotateAxis(onZRing(-45).x, onZRing(-45).y), graph::ROTATE_AXIS_Z);
    const Vector2 press = onZRing(-45);
    // Seen level from the front the Z ring's plane holds every pick line.
    scene()->setProjectionMode(graph::PROJECTION_ORTHOGRAPHIC);
    scene()->setView(graph::VIEW_FRONT);
    gizmo.beginDrag(press);
    gizmo.drag(Vector2(press.x + 50, press.y), false);
    gizmo.endDrag();
    EXPECT_EQ(history().undoCount(), 0) << "no rotation started";
    expectNear(model->transformedMatrix(), Matrix4::identity);

    // Started in the home view, a step seen edge-on keeps the last angle.
    scene()->setProjectionMode(graph::PROJECTION_PERSPECTIVE);
    scene()->setView(graph::VIEW_HOME);
    ASSERT_EQ(gizmo.pickRotateAxis(press.x, press.y), graph::ROTATE_AXIS_Z);
    gizmo.beginDrag(press);
    gizmo.drag(onZRing(90), false);
    const Matrix4 turned = model->transformedMatrix();
    scene()->setProjectionMode(graph::PROJECTION_ORTHOGRAPHIC);
    scene()->setView(graph::VIEW_FRONT);
    gizmo.drag(Vector2(press.x + 50, press.y), false);
    EXPECT_TRUE(finite(model->transformedMatrix()));
    expectNear(model->transformedMatrix(), turned);
    gizmo.endDrag();
    EXPECT_EQ(history().undoCount(), 1);
    EXPECT_TRUE(finite(model->transformedMatrix()));
}

TEST_F(GizmoGl, ScalingFollowsThePointerHeight)
{
    auto model = select(Vector3(-5, -5, 0), Vector3(5, 5, 10));
    gizmo.setDraggingMode(graph::DRAGGING_SCALE);
    gizmo.beginDrag(Vector2(400, 300));
    EXPECT_TRUE(gizmo.isScaleBoxShown());
    struct Case {
        float y, factor;
    };
    for (const Case c : {Case{400, 2.0f}, Case{200, 0.5f}, Case{300, 1.0f}, Case{-100000, 0.001f}}) {
        gizmo.drag(Vector2(400, c.y), false);
        EXPECT_NEAR(model->scaleFactor().x, c.factor, 1e-5f) << c.y;
        EXPECT_NEAR(model->aabb().min.z, 0.0f, 1e-5f) << "scaled about the base";
    }
    gizmo.drag(Vector2(400, 400), false);
    EXPECT_EQ(gizmo.zText().text, QStringLiteral("Z = 20.00mm"));
    EXPECT_EQ(gizmo.xText().text, QStringLiteral("X = 20.00mm"));
    gizmo.endDrag();
    EXPECT_FALSE(gizmo.isScaleBoxShown());
    ASSERT_EQ(history().undoCount(), 1);
    ASSERT_TRUE(history().undo());
    expectNear(model->transformedMatrix(), Matrix4::identity);
}

TEST_F(GizmoGl, DrawsTheZRingInBlue)
{
    select(Vector3(-5, -5, 0), Vector3(5, 5, 10));
    gizmo.setDraggingMode(graph::DRAGGING_ROTATE);
    drawtest::Target target(800, 600);
    target.clear(graph::Color(0, 0, 0, 1));
    scene()->setViewPort(0, 0, 800, 600);
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixd(scene()->projectionMatrix());
    glMatrixMode(GL_MODELVIEW);
    const Matrix4 view = scene()->getFullViewMatrix();
    double gl[16];
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            gl[c * 4 + r] = view[r][c];
        }
    }
    glLoadMatrixd(gl);
    gizmo.render();
    EXPECT_FALSE(gizmo.needRerenderRotateCircle());
    const Vector2 p = onZRing(-45);
    const drawtest::Pixel px = target.pixel(int(p.x), int(p.y));
    EXPECT_GT(px[2], 200);
    EXPECT_LT(px[0], 50);
}
