// GLEW must come before any Qt OpenGL header.
#include <GL/glew.h>

#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include "draw_Target.h"
#include "graph/ColorManager.h"
#include "graph/CutPlane.h"
#include "graph/Eraser.h"
#include "graph/Scene.h"
#include "graph/Singleton.h"

using graph::CutPlane;
using graph::Eraser;
using graph::EraserParam;
using zrmesh::AABB;
using zrmesh::Matrix4;
using zrmesh::Ray;
using zrmesh::Vector3;

namespace {

// The tests here drive a cut plane and an eraser brush through their setters and check what comes
// out: redraw requests, disc and brush meshes, placements, pick results, colours and drawn pixels.
// The fixture gives each test its own scene, and objects tied to that scene post their requests on
// it. asked() reads the pending request and clears it, so an expectation covers just the calls
// made since the previous asked(). Shaders must be ready before the scene is built, which is why
// SetUp starts with them.
class EditGizmoGl : public testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp skips the test body but still runs TearDown, where resetting an
        // empty scene pointer does nothing.
        ASSERT_TRUE(drawtest::initShaders()) << "needs an X display: run under xvfb-run -a";
        // Keeps what the scene prints out of the test log. Only one stdout capture can be open at
        // a time, so each one must be ended before the next starts.
        testing::internal::CaptureStdout();
        graph::Singleton<graph::Scene>::instance();
        scene = std::make_unique<graph::Scene>();
        testing::internal::GetCapturedStdout();
    }
    void TearDown() override
    {
        testing::internal::CaptureStdout();
        scene.reset();
        testing::internal::GetCapturedStdout();
    }
    // The update the scene was asked for since the last call.
    graph::UpdateType asked()
    {
        // Read before the reset below, which overwrites the pending value with UPDATE_NONE.
        const graph::UpdateType u = scene->pendingUpdate();
        scene->needRerender(graph::UPDATE_NONE);
        return u;
    }

    std::unique_ptr<graph::Scene> scene;
};

// A 20 x 20 x 10 box: half diagonal 15, disc radius 20.
const AABB kBox(Vector3(-10, -10, 0), Vector3(10, 10, 10));

} // namespace

TEST_F(EditGizmoGl, CutPlaneAsksForARedrawOnRealChangesOnly)
{
    CutPlane plane;
    // The scene is given the address of a local, so the test detaches it again before the plane
    // goes out of scope.
    scene->setCutPlane(&plane);
    EXPECT_EQ(plane.scene(), scene.get());
    plane.update(zrmesh::Plane(Vector3(0, 0, 1), -5.0f));
    // This also uses up any request made by setCutPlane, so the next check starts from nothing.
    EXPECT_EQ(asked(), graph::UPDATE_CUT_PLANE);
    plane.update(zrmesh::Plane(Vector3(0, 0, 1), -5.0f));
    // The overload taking a normal and an offset must see the same plane as unchanged too.
    plane.update(Vector3(0, 0, 1), -5.0f);
    EXPECT_EQ(asked(), graph::UPDATE_NONE) << "the same plane";
    plane.show();
    EXPECT_EQ(asked(), graph::UPDATE_NONE) << "already shown";
    plane.hide();
    EXPECT_EQ(asked(), graph::UPDATE_CUT_PLANE);
    // A new plane is not picked, so false changes nothing, while true below does.
    plane.setPicked(false);
    EXPECT_EQ(asked(), graph::UPDATE_NONE);
    plane.setPicked(true);
    EXPECT_EQ(asked(), graph::UPDATE_CUT_PLANE);
    scene->setCutPlane(nullptr);
    EXPECT_EQ(plane.scene(), nullptr);
}

TEST_F(EditGizmoGl, DiscIsBuiltOnceAHalfDiagonalAndPlacedAtTheFootOfTheCentre)
{
    CutPlane plane;
    // The box measures 20, 20 and 10, so its diagonal is sqrt(400 + 400 + 100) = 30 and half of it
    // 15.
    plane.setCutAABB(kBox);
    EXPECT_NEAR(plane.radius(), 20.0f, 1e-4f);
    const auto first = plane.discMesh().mesh();
    ASSERT_TRUE(first);
    EXPECT_NEAR(first->m_boundingBox.max.x, 20.0f, 1e-3f);
    EXPECT_NEAR(first->m_boundingBox.getSize().z, 0.2f, 1e-5f);
    // Another box of the same half diagonal keeps the disc.
    plane.setCutAABB(AABB(Vector3(0, 0, 0), Vector3(20, 10, 20)));
    // Sides of 20, 10 and 20 again give a half diagonal of 15. The mesh stays the same object and
    // only the centre moves.
    EXPECT_EQ(plane.discMesh().mesh(), first);
    EXPECT_EQ(plane.center(), Vector3(10, 5, 10));
    plane.setCutAABB(AABB(Vector3(0, 0, 0), Vector3(2, 2, 2)));
    EXPECT_NE(plane.discMesh().mesh(), first);
    // Back to the first box, so the placements below are measured from its centre (0, 0, 5).
    plane.setCutAABB(kBox);

    // The plane z = 4 (normal up, offset -4): the disc lies flat at z = 4.
    plane.update(Vector3(0, 0, 1), -4.0f);
    // Points on the plane satisfy normal · p + offset = 0, so offset -4 with the normal up means z
    // = 4.
    EXPECT_NEAR((plane.transform() * Vector3(0, 0, 0)).z, 4.0f, 1e-5f);
    // Only the offset changes: the disc moves along the normal.
    plane.update(Vector3(0, 0, 1), -6.0f);
    EXPECT_NEAR((plane.transform() * Vector3(0, 0, 0)).z, 6.0f, 1e-5f);
    EXPECT_NEAR((plane.transform() * Vector3(0, 0, 0)).x, 0.0f, 1e-5f);

    // A plane x = 3: the disc stands upright through the box centre's foot.
    plane.update(Vector3(1, 0, 0), -3.0f);
    // Subtracting the moved origin removes the translation and leaves just the turned z axis of
    // the disc.
    const Vector3 axis = plane.transform() * Vector3(0, 0, 1) - plane.transform() * Vector3(0, 0, 0);
    EXPECT_NEAR(axis.x, 1.0f, 1e-5f);
    EXPECT_NEAR((plane.transform() * Vector3(0, 0, 0.1f)).x, 3.0f, 1e-4f);
    // The disc turns about its mid-height, local (0, 0, 0.1), not about its lower face. The foot
    // of the centre (0, 0, 5) on x = 3 is (3, 0, 5), and the mid-height point stays 0.1 above it,
    // at (3, 0, 5.1). The faces therefore stand at x = 2.9 and x = 3.1.
    EXPECT_NEAR((plane.transform() * Vector3(0, 0, 0.1f)).z, 5.1f, 1e-4f);
}

TEST_F(EditGizmoGl, DiscPickReportsTheHitInSceneCoordinates)
{
    CutPlane plane;
    graph::PickInfo info;
    // The disc is built from the box, so before setCutAABB there is nothing to hit.
    EXPECT_FALSE(plane.pointPick(info, Ray(Vector3(0, 0, 10), Vector3(0, 0, -1)))) << "no disc yet";
    plane.setCutAABB(kBox);
    plane.update(Vector3(0, 0, 1), -4.0f);
    info.model = nullptr;
    // A stale point that differs from the expected hit in every coordinate, so the checks below
    // pass only if the pick writes its own.
    info.point = Vector3(9, 9, 9);
    ASSERT_TRUE(plane.pointPick(info, Ray(Vector3(3, 2, 10), Vector3(0, 0, -1))));
    EXPECT_NEAR(info.point.x, 3.0f, 1e-4f);
    EXPECT_NEAR(info.point.y, 2.0f, 1e-4f);
    // The disc reaches from its plane at 4 up to 4.2, its thickness being 0.2. The ray from z = 10
    // meets the upper face first, after 5.8.
    EXPECT_NEAR(info.point.z, 4.2f, 1e-4f);
    EXPECT_NEAR(info.distance, 5.8f, 1e-4f);
    EXPECT_NEAR(info.normal.z, 1.0f, 1e-5f);
    EXPECT_FALSE(plane.pointPick(info, Ray(Vector3(30, 0, 10), Vector3(0, 0, -1)))) << "beyond the rim";
    plane.hide();
    // The same ray hit while the plane was shown, so only hiding can make it miss.
    EXPECT_FALSE(plane.pointPick(info, Ray(Vector3(3, 2, 10), Vector3(0, 0, -1)))) << "hidden";
}

// Seen edge on, the disc is as many pixels thick at zoom 1 as at zoom 4.
TEST_F(EditGizmoGl, DiscKeepsItsThicknessOnScreenAtAnyZoom)
{
    CutPlane plane;
    scene->setCutPlane(&plane);
    // The box is centred on the origin, so the disc crosses the pixel column read below.
    plane.setCutAABB(AABB(Vector3(-1, -1, -1), Vector3(1, 1, 1)));
    // The plane y = 0, seen from the front: the disc is a horizontal line
    // in the window... turned so its axis runs up the window.
    plane.update(Vector3(0, 1, 0), 0.0f);
    drawtest::Target target(64, 128);
    auto thickness = [&](float zoom) {
        // The zoom goes in twice: to the scene here and to the GL matrix further down. The two
        // must agree, or the disc would be corrected for another zoom than the one it is drawn at.
        scene->setScale(zoom, Vector3::zero);
        target.clear(graph::Color(0, 0, 0, 1));
        drawtest::setAmbientOnlyLight();
        glMatrixMode(GL_PROJECTION);
        // glOrtho and glScalef multiply onto the current matrices, so both must start as identity
        // on each call.
        glOrtho(-8, 8, -2, 2, -50, 50); // 32 px a mm up the window
        glMatrixMode(GL_MODELVIEW);
        glScalef(zoom, zoom, zoom);
        plane.render();
        int rows = 0;
        for (int y = 0; y < 128; ++y) {
            // Counts lit pixels up the middle column of the 64 pixel wide window, which gives the
            // thickness in rows.
            rows += target.pixel(32, y)[0] > 10 ? 1 : 0;
        }
        return rows;
    };
    const int one = thickness(1.0f);
    // 0.2 mm at 32 pixels a mm is 6.4 rows, so 6 give or take one for rounding at the edges.
    EXPECT_NEAR(one, 6, 1) << "0.2 mm";
    // A disc that grew with the zoom would cover 0.2 * 4 * 32 = 25.6 rows here.
    EXPECT_NEAR(thickness(4.0f), one, 1);
    plane.hide();
    EXPECT_EQ(thickness(1.0f), 0) << "a hidden plane is not drawn";
    scene->setCutPlane(nullptr);
}

TEST_F(EditGizmoGl, EraserParametersCompareWithinAThousandth)
{
    EraserParam a, b;
    EXPECT_TRUE(a == b);
    b.size += 0.0005f;
    b.height -= 0.0009f;
    // Each field is held to the tolerance by itself. The two differences add up to 0.0014, yet the
    // parameters still count as equal.
    EXPECT_TRUE(a == b);
    b.size += 0.001f;
    // The size is now off by 0.0015 in all.
    EXPECT_FALSE(a == b);
    // Makes the floats equal again, so only the kind can cause the difference.
    b = a;
    b.eraseKind = 1;
    EXPECT_FALSE(a == b);
}

TEST_F(EditGizmoGl, EraserRebuildsOnlyOnARealChangeAndCentresEveryShape)
{
    Eraser brush(scene.get());
    brush.setVisible(true);
    EraserParam p;
    p.size = 2.0f;
    p.height = 4.0f;
    // The result tells whether the parameters really changed, beyond the tolerance of
    // EraserParam's comparison.
    EXPECT_TRUE(brush.setParam(p));
    brush.setPosition(Vector3(5, 6, 7));
    EXPECT_EQ(asked(), graph::UPDATE_ERASER);
    brush.render(1.0f);
    const auto cube = brush.brushMesh().mesh();
    ASSERT_TRUE(cube);
    // Size 2 gives 1 on either side of the origin. The cube takes no notice of the height of 4.
    EXPECT_EQ(cube->m_boundingBox.min, Vector3(-1, -1, -1));
    EXPECT_EQ(cube->m_boundingBox.max, Vector3(1, 1, 1));

    EraserParam near = p;
    near.size += 0.0005f;
    EXPECT_FALSE(brush.setParam(near));
    brush.render(1.0f);
    EXPECT_EQ(brush.brushMesh().mesh(), cube);
    // Drops whatever is pending, so the first check in the loop sees only its own setParam.
    asked();

    const struct {
        int shape;
        // Each shape differs from the one before it, so every setParam is a real change. Only
        // shape 2 uses the height: 4 / 2 = 2 up and down.
        Vector3 min, max;
    } shapes[] = {{2, {-1, -1, -2}, {1, 1, 2}}, {1, {-1, -1, -1}, {1, 1, 1}}, {0, {-1, -1, -1}, {1, 1, 1}}};
    for (const auto& s : shapes) {
        SCOPED_TRACE(s.shape);
        p.shape = s.shape;
        EXPECT_TRUE(brush.setParam(p));
        EXPECT_EQ(asked(), graph::UPDATE_ERASER);
        brush.render(1.0f);
        const zrmesh::AABB& box = brush.brushMesh().mesh()->m_boundingBox;
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(box.min[i], s.min[i], 1e-3f);
            EXPECT_NEAR(box.max[i], s.max[i], 1e-3f);
        }
    }
    // The shape the erase takes, placed at the brush.
    const zrmesh::PlacedMesh placed = brush.getMeshInfo();
    EXPECT_EQ(placed.first, brush.brushMesh().mesh());
    // The mesh is centred on its own origin, so the matrix must carry the origin to the brush
    // position.
    EXPECT_EQ(placed.second * Vector3::zero, Vector3(5, 6, 7));

    // An unknown shape keeps the mesh it has.
    const auto kept = brush.brushMesh().mesh();
    p.shape = 7;
    // The unknown shape is still accepted as a change of parameters; only the mesh is left alone.
    EXPECT_TRUE(brush.setParam(p));
    brush.render(1.0f);
    EXPECT_EQ(brush.brushMesh().mesh(), kept);
}

TEST_F(EditGizmoGl, EraserPickCarriesNoModelAndIsNeverMadeWhileHidden)
{
    Eraser brush(scene.get());
    EraserParam p;
    p.shape = 2;
    p.size = 2.0f;
    p.height = 4.0f;
    brush.setParam(p);
    brush.setPosition(Vector3(5, 6, 7));
    brush.setVisible(true);
    brush.render(1.0f);

    graph::PickInfo info;
    testing::internal::CaptureStdout();
    // Filled in beforehand, so the null check after the pick shows that the pick cleared it.
    info.model = std::make_shared<graph::MeshModel>(nullptr);
    ASSERT_TRUE(brush.pointPick(info, Ray(Vector3(5, 6, 20), Vector3(0, 0, -1))));
    EXPECT_EQ(info.model, nullptr);
    testing::internal::GetCapturedStdout();
    // The brush stands at z = 7 and half its height is 2, so the top is at 9, which is 11 below
    // the ray's start at 20.
    EXPECT_NEAR(info.point.z, 9.0f, 1e-4f) << "the cylinder's top, centred on the brush";
    EXPECT_NEAR(info.distance, 11.0f, 1e-4f);
    EXPECT_NEAR(info.normal.z, 1.0f, 1e-5f);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(info.triangle.vertices[i].z, 9.0f, 1e-4f) << "the facet is placed";
    }
    // x = 8 is 3 away from the axis at x = 5, and the cylinder's radius is only 1.
    EXPECT_FALSE(brush.pointPick(info, Ray(Vector3(8, 6, 20), Vector3(0, 0, -1))));

    brush.setVisible(false);
    EXPECT_FALSE(brush.pointPick(info, Ray(Vector3(5, 6, 20), Vector3(0, 0, -1))));
    // An eraser just handed to the scene starts hidden until setVisible(true) is called.
    scene->setEraser(std::make_shared<Eraser>(scene.get()));
    EXPECT_FALSE(scene->eraser()->isVisible());
}

TEST_F(EditGizmoGl, EraserTakesTheSupportColoursByState)
{
    // Made without a scene: the colour depends on the status flags alone.
    Eraser brush;
    const graph::ColorManager& colours = *graph::Singleton<graph::ColorManager>::instance();
    auto same = [](const graph::Color& a, const graph::Color& b) {
        return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
    };
    EXPECT_TRUE(same(brush.renderColor(), colours.supportColor));
    brush.setStatus(graph::RENDER_STATUS_HOVERED);
    EXPECT_TRUE(same(brush.renderColor(), colours.supportHoverColor));
    brush.setStatus(graph::RENDER_STATUS_PICKED);
    // Hovered is still set here. The two flags combine, and the pair has a colour of its own.
    EXPECT_TRUE(same(brush.renderColor(), colours.pickedSupportHoverColor));
    brush.unsetStatus(graph::RENDER_STATUS_HOVERED);
    // Clearing one flag must leave the other, so the picked colour remains.
    EXPECT_TRUE(same(brush.renderColor(), colours.pickedSupportColor));
}
