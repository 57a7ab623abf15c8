// GLEW must come before any Qt OpenGL header.
#include <GL/glew.h>

#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include "SceneManagerImpl.h"
#include "SlcFixtures.h"
#include "TestMeshes.h"
#include "draw_Target.h"
#include "graph/ColorManager.h"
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
// Only the model mode's history is looked at, as that is where a finished drag is recorded in
// these tests.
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

// A single NaN or infinite element makes the result false.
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

// Drives the gizmo the way a pointer would and checks the model, the texts, the history or the
// pixels. A test selects a box, sets the dragging mode, calls beginDrag, drag and endDrag in that
// order, and for a rotation picks a ring before beginDrag. Scene, selection and histories are
// singletons shared by all tests, so they are reset both before and after each one.
class GizmoGl : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(drawtest::initShaders()) << "needs an X display: run under xvfb-run -a";
        testing::internal::CaptureStdout();
        manager.initialize(192, 120, 200, 192, 120, {}, kPinPath);
        testing::internal::GetCapturedStdout();
        reset();
        // Registering follows reset(), which would otherwise detach the gizmo again.
        scene()->setModelManipulation(&gizmo);
    }
    void TearDown() override { reset(); }
    void reset()
    {
        // The scene outlives this fixture while the gizmo is a member of it, so the scene must not
        // keep the pointer after the test.
        scene()->setModelManipulation(nullptr);
        scene()->clearModel();
        scene()->setRenderMode(graph::RENDER_MODE_MODEL, true);
        // The histories of all modes are emptied, so that undoCount() starts from zero in each
        // test.
        for (int m = 0; m < graph::CommandManager::kHistoryCount; ++m) {
            graph::Singleton<graph::CommandManager>::instance()->stack(graph::RenderMode(m)).clearCommand();
        }
        picks()->reset();
        // Viewport, projection, zoom, shift and view together decide where a scene point lands in
        // the window. They are all set back, so that pixel positions do not depend on the test
        // before.
        scene()->setViewPort(0, 0, 800, 600);
        scene()->setProjectionMode(graph::PROJECTION_PERSPECTIVE);
        scene()->setScale(1.0f, Vector3::zero);
        scene()->setTranslate(Vector3::zero);
        scene()->setView(graph::VIEW_HOME);
    }

    // The model goes into the scene and into the selection, since the gizmo acts on what is
    // selected and not on everything present.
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
        // The ring radius is the inner edge of the band, so one millimetre more lies on the band
        // itself.
        const float r = gizmo.ringRadius() + 1.0f;
        const float a = degrees * float(M_PI) / 180.0f;
        return window(gizmo.ringCentre() + Vector3(r * std::cos(a), r * std::sin(a), 0));
    }

    // Lights for exact colours, the scene's matrices, then the gizmo alone.
    void drawGizmo()
    {
        drawtest::setAmbientOnlyLight();
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixd(scene()->projectionMatrix());
        glMatrixMode(GL_MODELVIEW);
        double gl[16];
        graph::PublicFunc::toGLMatrix(scene()->getFullViewMatrix(), gl);
        glLoadMatrixd(gl);
        gizmo.render();
    }
    static drawtest::Pixel pixelAt(const drawtest::Target& target, const Vector3& p)
    {
        // Dropping the fraction gives the pixel that contains the point. The target must have the
        // viewport's size for this to hold.
        const Vector2 w = window(p);
        return target.pixel(int(w.x), int(w.y));
    }

    graph::SceneManagerImpl manager;
    graph::ModelManipulation gizmo;
};

// Each ring seen face on, with its own x and y axes in the scene: its angles
// count from u towards v.
struct RingView {
    int ring;
    graph::ViewMode view;
    Vector3 u, v;
    graph::Color color;
};
// For X the angle runs from z to y, against the right-hand rule about +X, while Y and Z follow it.
// With these axes a positive angle is a positive arc for all three rings, which the arc test
// depends on.
const RingView kRingViews[] = {
    {graph::ROTATE_AXIS_X, graph::VIEW_RIGHT, Vector3(0, 0, 1), Vector3(0, 1, 0), graph::Color(1, 0, 0, 1)},
    {graph::ROTATE_AXIS_Y, graph::VIEW_FRONT, Vector3(1, 0, 0), Vector3(0, 0, -1), graph::Color(0, 1, 0, 1)},
    {graph::ROTATE_AXIS_Z, graph::VIEW_TOP, Vector3(1, 0, 0), Vector3(0, 1, 0), graph::Color(0, 0, 1, 1)},
};
const graph::Color kHighlight(1.0f, 0.953f, 0.13f, 1.0f);
const graph::Color kBlack(0, 0, 0, 1);

void lookAt(const RingView& r)
{
    // With no perspective the ring in view is a true circle and the other two are seen exactly
    // edge on.
    scene()->setProjectionMode(graph::PROJECTION_ORTHOGRAPHIC);
    scene()->setView(r.view);
}
// The scene point at a distance from the ring centre, at an angle in the ring's plane.
Vector3 inRingPlane(const graph::ModelManipulation& gizmo, const RingView& r, float distance, float degrees)
{
    // The angle is measured from u towards v. On the Z ring, 30 degrees at distance 32 is about
    // 27.7 along x and 16 along y from the centre.
    const float a = degrees * float(M_PI) / 180.0f;
    return gizmo.ringCentre() + (r.u * std::cos(a) + r.v * std::sin(a)) * distance;
}

} // namespace

TEST_F(GizmoGl, RingsSurroundTheSelectionAndOnlyZForSlc)
{
    select(Vector3(-5, -5, 0), Vector3(5, 5, 10));
    gizmo.setDraggingMode(graph::DRAGGING_ROTATE);
    EXPECT_EQ(gizmo.shownRings(), graph::ROTATE_AXIS_X | graph::ROTATE_AXIS_Y | graph::ROTATE_AXIS_Z);
    EXPECT_NEAR(gizmo.ringRadius(), 32.0f, 1e-4f) << "a sixth of the platform's 192 mm";
    EXPECT_NEAR(gizmo.ringCentre().z, 5.0f, 1e-5f);

    EXPECT_EQ(gizmo.pickRotateAxis(onZRing(-45).x, onZRing(-45).y), graph::ROTATE_AXIS_Z);
    // Picking a ring changes which one is highlighted, so a new draw is called for. The corner
    // pixel in the next check meets no ring and gives 0.
    EXPECT_TRUE(gizmo.needRerenderRotateCircle());
    EXPECT_EQ(gizmo.pickRotateAxis(3, 3), 0);

    picks()->reset();
    auto slc = std::make_shared<graph::SlcModel>();
    slc->setData(std::make_shared<graph::RenderSlcData>(testslc::stack({testslc::square(-5, -5, 5, 5)}, 30)));
    scene()->addModel(slc);
    picks()->addModel(slc);
    // The selection was swapped after the mode was set, so the rings are asked for again to match
    // the sliced model.
    gizmo.showRotateCircle();
    EXPECT_EQ(gizmo.shownRings(), graph::ROTATE_AXIS_Z);

    // Snapping and disabling each hide the rings for as long as they last, and ending either one
    // brings the same Z ring back.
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
    // Gives the scene x under a window pixel on the plane z = 0, which turns pixel distances into
    // millimetres.
    auto planeX = [](float px, float py) {
        return scene()->getPointOnXYPlane(Vector2(px, py), 0.0f, true).point.x;
    };
    const Vector2 p0(std::round(window(Vector3::zero).x), std::round(window(Vector3::zero).y));
    // Measuring over 100 pixels spreads the rounding error of a single step.
    const float mmPerPixel = (planeX(p0.x + 100, p0.y) - planeX(p0.x, p0.y)) / 100.0f;
    const int pixels = int(std::ceil(12.5f / mmPerPixel));
    // With 0.3 mm per pixel, 12.5 mm is 41.67 pixels, rounded up to 42. Those span 12.6 mm, so a
    // zoom of 1.008 shrinks them to 12.5 mm.
    scene()->setScale(pixels * mmPerPixel / 12.5f, Vector3::zero);
    // The press point is worked out again because the zoom has changed since p0.
    const Vector2 press(std::round(window(Vector3::zero).x), std::round(window(Vector3::zero).y));
    const float moved = planeX(press.x + pixels, press.y) - planeX(press.x, press.y);
    // The tolerance is below half of the last digit shown, so the text further down is certain to
    // round to 12.50.
    ASSERT_NEAR(moved, 12.5f, 0.003f);

    gizmo.setDraggingMode(graph::DRAGGING_TRANSLATE);
    gizmo.beginDrag(press);
    gizmo.drag(Vector2(press.x + 20, press.y + 20), false);
    EXPECT_FALSE(gizmo.isRotateCircleShown()) << "the rings hide while moving";
    // The offset is counted from the press point and not added to the step before: the detour of
    // 20 pixels leaves no trace in the result.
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
    // Two drag steps make one command, recorded when the drag ends.
    ASSERT_EQ(history().undoCount(), 1);
    EXPECT_NEAR(model->aabb().min.x, -5.0f + moved, 1e-4f) << "recording keeps the move";
    ASSERT_TRUE(history().undo());
    expectNear(model->transformedMatrix(), Matrix4::identity);

    // Back to the press point: a command with no offset.
    gizmo.beginDrag(press);
    gizmo.drag(Vector2(press.x + 30, press.y + 10), false);
    gizmo.drag(press, false);
    gizmo.endDrag();
    // The undo above took the first command off, so the one counted here is the drag that came
    // back to its start.
    EXPECT_EQ(history().undoCount(), 1);
    expectNear(model->transformedMatrix(), Matrix4::identity);
}

TEST_F(GizmoGl, AVerticalMoveLiftsTheModel)
{
    auto model = select(Vector3(-5, -5, 0), Vector3(5, 5, 10));
    gizmo.setDraggingMode(graph::DRAGGING_TRANSLATE);
    const Vector2 press = window(Vector3(0, 0, 5));
    gizmo.beginDrag(press);
    // The last argument turns the drag into a vertical move. Window y grows upwards, so a larger y
    // lifts the model.
    gizmo.drag(Vector2(press.x, press.y + 10), true);
    gizmo.drag(Vector2(press.x, press.y + 40), true);
    EXPECT_GT(model->aabb().min.z, 1.0f);
    EXPECT_FALSE(gizmo.zText().text.isEmpty());
    gizmo.endDrag();
    EXPECT_EQ(history().undoCount(), 1);
}

TEST_F(GizmoGl, ARingDragPastAFullTurnStaysContinuousAndEndsOnThePlatform)
{
    // The box starts 3 mm above the platform, so that its settling at the end of the rotation can
    // be seen.
    auto model = select(Vector3(-5, -5, 3), Vector3(5, 5, 13));
    gizmo.setDraggingMode(graph::DRAGGING_ROTATE);
    // The ring has to be picked before beginDrag, which turns about the axis picked last.
    ASSERT_EQ(gizmo.pickRotateAxis(onZRing(-45).x, onZRing(-45).y), graph::ROTATE_AXIS_Z);
    gizmo.beginDrag(onZRing(-45));
    // Ends short of the press angle's next turn: exactly there 0 and 360 are
    // one point, and rounding alone would pick the turn.
    for (float a : {0.f, 45.f, 90.f, 135.f, 180.f, 225.f, 270.f, 315.f, 350.f}) {
        gizmo.drag(onZRing(a), false);
        const float sweep = a + 45.0f;
        // The arc shown drops a full turn: at 270 degrees the sweep is 315 and shown whole, at 315
        // it is 360 and shown as 0, and at 350 it is 395 and shown as 35.
        const float arc = sweep >= 360.0f ? sweep - 360.0f : sweep;
        EXPECT_NEAR(gizmo.arcDegree(), arc, 0.01f) << "continuous at " << a;
    }
    // 315 degrees on round to 350 again: 395 swept.
    EXPECT_NEAR(gizmo.endAngle(), 710.0f, 0.01f) << "unwrapped past 360";
    const float swept = gizmo.endAngle() - gizmo.beginAngle();
    EXPECT_NEAR(gizmo.arcDegree(), swept - 360.0f, 1e-4f);
    EXPECT_NEAR(gizmo.arcDegree(), 35.0f, 0.01f);
    EXPECT_EQ(gizmo.zText().text, QString::number(double(swept - 360.0f), 'f', 2) + QChar(0x00B0));
    // The group turned by 35 degrees (one turn dropped).
    const float a = (swept - 360.0f) * float(M_PI) / 180.0f;
    // A 10 mm square turned by 35 degrees is 10 * (0.819 + 0.574) = 13.93 mm wide, so the turn can
    // be read from the bounding box.
    EXPECT_NEAR(model->aabb().getSize().x, 10.0f * (std::cos(a) + std::sin(a)), 0.01f);
    gizmo.endDrag();
    ASSERT_EQ(history().undoCount(), 1);
    EXPECT_NEAR(model->aabb().min.z, 0.0f, 1e-4f) << "a rotation ends on the platform";
    // One undo takes back both the turn and the drop to the platform, since the matrix returns to
    // identity.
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
    // The press meets no point of the ring's plane, so the drag has no starting angle. The steps
    // after it do nothing and no command is recorded.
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
    // Kept for comparison: the pointer has gone from -45 to 90 degrees, so the model is already
    // turned when the view changes in the middle of the drag.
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
    // Each factor is relative to the press at y = 300: 100 pixels up doubles the size and 100 down
    // halves it. The rows do not build on each other. The last shows that a pointer far below
    // still gives a small positive factor, never zero or a mirrored model.
    for (const Case c : {Case{400, 2.0f}, Case{200, 0.5f}, Case{300, 1.0f}, Case{-100000, 0.001f}}) {
        gizmo.drag(Vector2(400, c.y), false);
        EXPECT_NEAR(model->scaleFactor().x, c.factor, 1e-5f) << c.y;
        EXPECT_NEAR(model->aabb().min.z, 0.0f, 1e-5f) << "scaled about the base";
    }
    gizmo.drag(Vector2(400, 400), false);
    // While scaling, the texts give the resulting size instead of an offset: 10 mm times 2.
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
    // Window points are computed from this viewport, so it has to match the target for the pixel
    // read below to be the right one.
    scene()->setViewPort(0, 0, 800, 600);
    // The rings are lit: an ambient-only light keeps their own colour.
    drawGizmo();
    EXPECT_FALSE(gizmo.needRerenderRotateCircle());
    const Vector2 p = onZRing(-45);
    const drawtest::Pixel px = target.pixel(int(p.x), int(p.y));
    EXPECT_GT(px[2], 200);
    EXPECT_LT(px[0], 50);
}

TEST_F(GizmoGl, ARingIsPickedOnItsBandOnly)
{
    select(Vector3(-5, -5, 0), Vector3(5, 5, 10));
    gizmo.setDraggingMode(graph::DRAGGING_ROTATE);
    const float r = gizmo.ringRadius();
    // The band reaches outwards from the ring radius by this width, which the probes below test on
    // both of its edges.
    const float width = graph::Singleton<graph::ColorManager>::instance()->rotationBallRadius;
    struct Probe {
        float distance;
        bool hits;
        const char* what;
    };
    // Picks go in whole pixels: zoomed in, a pixel is under 0.1 mm.
    const Probe probes[] = {{r + width / 2, true, "through the band"},
                            {r + 0.3f, true, "just outside the radius"},
                            {r + width - 0.3f, true, "just inside the outer edge"},
                            {r - 0.3f, false, "inside the ring"},
                            {r + width + 0.3f, false, "beyond the band"}};
    for (const RingView& view : kRingViews) {
        lookAt(view);
        // Zooming in makes the 0.3 mm margins of the probes several pixels wide, so rounding to
        // whole pixels cannot push a probe over an edge.
        scene()->setScale(3.0f, Vector3::zero);
        // The projection follows the zoom at the next frame.
        scene()->setFrustum();
        for (const Probe& p : probes) {
            // 30 degrees keeps clear of the other rings, seen edge on.
            const Vector2 w = window(inRingPlane(gizmo, view, p.distance, 30.0f));
            EXPECT_EQ(gizmo.pickRotateAxis(w.x, w.y), p.hits ? view.ring : 0) << view.ring << " " << p.what;
        }
    }
}

TEST_F(GizmoGl, DrawsLitRingsAndHighlightsThePickedOne)
{
    select(Vector3(-5, -5, 0), Vector3(5, 5, 10));
    gizmo.setDraggingMode(graph::DRAGGING_ROTATE);
    drawtest::Target target(800, 600);
    for (const RingView& view : kRingViews) {
        lookAt(view);
        const Vector3 onBand = inRingPlane(gizmo, view, gizmo.ringRadius() + 1.0f, 30.0f);
        const Vector3 inside = inRingPlane(gizmo, view, gizmo.ringRadius() - 1.0f, 30.0f);
        // Picking at the corner drops the ring picked for the view before, so the first draw shows
        // each ring in its own colour.
        ASSERT_EQ(gizmo.pickRotateAxis(3, 3), 0);
        target.clear(kBlack);
        drawGizmo();
        EXPECT_TRUE(drawtest::pixelNear(pixelAt(target, onBand), view.color)) << view.ring;
        // Just inside the radius nothing is drawn, as the disc is filled only during a rotation.
        EXPECT_TRUE(drawtest::pixelNear(pixelAt(target, inside), kBlack)) << view.ring;

        const Vector2 w = window(onBand);
        ASSERT_EQ(gizmo.pickRotateAxis(w.x, w.y), view.ring);
        EXPECT_TRUE(gizmo.needRerenderRotateCircle());
        target.clear(kBlack);
        drawGizmo();
        // Drawing settles the request for a new frame that the pick had raised.
        EXPECT_FALSE(gizmo.needRerenderRotateCircle());
        EXPECT_TRUE(drawtest::pixelNear(pixelAt(target, onBand), kHighlight)) << view.ring;
    }
}

TEST_F(GizmoGl, TheArcFillsTheSweptAngleInThePickedRingsPlane)
{
    select(Vector3(-5, -5, 0), Vector3(5, 5, 10));
    gizmo.setDraggingMode(graph::DRAGGING_ROTATE);
    drawtest::Target target(800, 600);
    for (const RingView& view : kRingViews) {
        // Both directions are tried because the filled part has to lie on the side the pointer
        // went to.
        for (const float sweep : {90.0f, -90.0f}) {
            lookAt(view);
            const float r = gizmo.ringRadius();
            const Vector2 press = window(inRingPlane(gizmo, view, r + 1.0f, 20.0f));
            ASSERT_EQ(gizmo.pickRotateAxis(press.x, press.y), view.ring);
            target.clear(kBlack);
            // The ring is drawn once between the pick and the drag, because the text checked below
            // takes its colour from that draw.
            drawGizmo();
            gizmo.beginDrag(press);
            gizmo.drag(window(inRingPlane(gizmo, view, r + 1.0f, 20.0f + sweep)), false);
            EXPECT_NEAR(gizmo.arcDegree(), sweep, 0.01f);
            target.clear(kBlack);
            drawGizmo();
            // With the press at 20 degrees and a sweep of 90, the probes are at 65 and -25
            // degrees. For -90 they change places, so an arc filled on the wrong side fails both
            // checks.
            const Vector3 within = inRingPlane(gizmo, view, r / 2, 20.0f + sweep / 2);
            const Vector3 outside = inRingPlane(gizmo, view, r / 2, 20.0f - sweep / 2);
            EXPECT_TRUE(drawtest::pixelNear(pixelAt(target, within), kHighlight)) << view.ring << " " << sweep;
            EXPECT_TRUE(drawtest::pixelNear(pixelAt(target, outside), kBlack)) << view.ring << " " << sweep;
            // The read-out takes the colour the picked ring was drawn in.
            const graph::TextInfo& text =
                view.ring == graph::ROTATE_AXIS_X ? gizmo.xText()
                                                  : view.ring == graph::ROTATE_AXIS_Y ? gizmo.yText() : gizmo.zText();
            // Green alone tells the highlight from each ring's own colour: it is 0.953 there, but
            // 0 for the X and Z rings and 1 for Y.
            EXPECT_FLOAT_EQ(text.color[1], kHighlight.g) << view.ring;
            gizmo.endDrag();
            // The turn is undone and the history emptied, then the gizmo is brought up to date
            // with the restored model, so the next round starts from the same ring and box.
            ASSERT_TRUE(history().undo());
            history().clearCommand();
            gizmo.update();
        }
    }
}

TEST_F(GizmoGl, MoveArrowsEndInCones)
{
    select(Vector3(-5, -5, 0), Vector3(5, 5, 10));
    scene()->setProjectionMode(graph::PROJECTION_ORTHOGRAPHIC);
    scene()->setView(graph::VIEW_TOP);
    gizmo.setDraggingMode(graph::DRAGGING_TRANSLATE);
    const Vector2 press(400, 300);
    gizmo.beginDrag(press);
    // To the right and down in the view from above means +x and -y, so one arrow of each sign is
    // tested.
    gizmo.drag(Vector2(press.x + 150, press.y - 100), false);
    const Vector3 move = gizmo.axisArrowMove();
    // These lower limits keep the probes apart: the middle of a shaft is then well away from the
    // cone at its end.
    ASSERT_GT(move.x, 10.0f);
    ASSERT_LT(move.y, -5.0f);
    drawtest::Target target(800, 600);
    target.clear(kBlack);
    // The arrows exist only during the drag, so they are drawn before endDrag.
    drawGizmo();
    const graph::Color red(1, 0, 0, 1);
    const graph::Color green(0, 1, 0, 1);
    struct Probe {
        Vector3 at;
        graph::Color color;
        const char* what;
    };
    // From the foot of the box centre, the origin. Half a millimetre beside
    // the axis is off the 3-pixel shaft but inside the cone near its base.
    const Probe probes[] = {
        {Vector3(move.x / 2, 0, 0), red, "+X shaft"},
        {Vector3(move.x - 1.5f, 0.5f, 0), red, "+X cone"},
        {Vector3(move.x / 2, 0.5f, 0), kBlack, "beside the +X shaft"},
        {Vector3(move.x + 0.5f, 0, 0), kBlack, "past the +X tip"},
        {Vector3(0, move.y / 2, 0), green, "-Y shaft"},
        {Vector3(-0.5f, move.y + 1.5f, 0), green, "-Y cone"},
        {Vector3(-move.x / 2, 0, 0), kBlack, "no -X arrow"},
        {Vector3(0, -move.y / 2, 0), kBlack, "no +Y arrow"},
    };
    for (const Probe& p : probes) {
        EXPECT_TRUE(drawtest::pixelNear(pixelAt(target, p.at), p.color)) << p.what;
    }
    gizmo.endDrag();
    EXPECT_FALSE(gizmo.isAxisArrowShown());
}
