/*
 * Checks the scene's view framing, zoom, projection, redraw requests, dirty tracking and object
 * ownership against a real GL context. Each fixture test starts from a freshly initialized scene
 * in the home view with an empty pick container, so tests can change the scene freely. Positions
 * are checked by projecting scene points to window pixels. Redraw checks first set the pending
 * update to none, then see what a call asks for. The last test runs without the fixture because it
 * needs a scene that was never initialized.
 */
#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include <GL/glew.h>
#include <GL/glu.h>
#include <gtest/gtest.h>
#include <zrmesh/Math.h>

#include "GlContext.h"
#include "TestMeshes.h"
#include "TestModels.h"
#include "graph/BaseFrame.h"
#include "graph/Camera.h"
#include "graph/CutPlane.h"
#include "graph/Light.h"
#include "graph/MeshModel.h"
#include "graph/ModelManipulation.h"
#include "graph/PickContainer.h"
#include "graph/PublicFunc.h"
#include "graph/Scene.h"
#include "graph/Singleton.h"
#include "graph/SvgModel.h"

using graph::Scene;
using zrmesh::AABB;
using zrmesh::Matrix3;
using zrmesh::Matrix4;
using zrmesh::Vector2;
using zrmesh::Vector3;

namespace {

// Width, depth and height of the build space. Centred on the origin in x and y, it gives the box
// -96..96, -60..60, 0..200 that the framing tests rely on.
const Vector3 kFrame(192, 120, 200);

class SceneGl : public testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here makes gtest skip the test body, so no test runs with a null scene.
        ASSERT_TRUE(makeGlContextCurrent()) << "needs an X display: run under xvfb-run -a";
        // Output during setup is swallowed. The capture has to end before the body runs, because
        // gtest allows one stdout capture at a time and ViewportHeightZeroBecomesOne starts its
        // own.
        testing::internal::CaptureStdout();
        scene = std::make_unique<Scene>();
        scene->initialize(kFrame, Vector2(192, 120), {}, nullptr);
        scene->setView(graph::VIEW_HOME);
        testing::internal::GetCapturedStdout();
        // The pick container is a singleton that outlives the fixture, so picks from an earlier
        // test would otherwise still be there.
        graph::Singleton<graph::PickContainer>::instance()->reset();
    }

    // Window position of a scene point.
    Vector3 window(const Vector3& p) const { return scene->sceneToViewport(p); }

    std::unique_ptr<Scene> scene;
};

} // namespace

TEST_F(SceneGl, StandardViewsTurnAndFrameThePlatform)
{
    // Angles are in degrees about x, y and z. Row 0 fills 0.85 of the view height, the others 0.7.
    const struct {
        int view;
        Vector3 angles;
        float fill;
    } cases[] = {
        {0, {27, 0, 30}, 0.85f}, {1, {90, 0, 0}, 0.7f},   {2, {-90, 0, 0}, 0.7f}, {3, {0, 0, 0}, 0.7f},
        {4, {0, 0, 180}, 0.7f},  {5, {0, 0, 90}, 0.7f},   {6, {0, 0, -90}, 0.7f}, {9, {0, 0, 0}, 0.7f},
    };
    for (const auto& c : cases) {
        // Disturbs the scene first, so that the scale of 1 checked below has to come from setView.
        scene->setScale(3.0f, Vector3::zero);
        scene->translate(Vector3(5, 5, 5));
        scene->setView(static_cast<graph::ViewMode>(c.view));
        Matrix3 r;
        const float d = zrmesh::Math::deg2Rad;
        r.fromEulerAnglesXYZ(c.angles.x * d, c.angles.y * d, c.angles.z * d);
        Matrix4 expected(r);
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                EXPECT_NEAR(scene->rotation()[i][j], expected[i][j], 1e-6) << "view " << c.view;
        EXPECT_EQ(scene->scaleFactor(), 1.0f);

        // The turned platform's half height fills the fraction of the view.
        AABB platform(Vector3(-96, -60, 0), Vector3(96, 60, 200));
        // With no rotation the box is 200 high, so hz is 100 and the ortho half height 100 / 0.7 =
        // 142.86. Turned 90 degrees about x, the 120 depth becomes the height: 60 / 0.7 = 85.71.
        AABB turned = graph::PublicFunc::transformBox(expected, platform);
        float hz = (turned.max.z - turned.min.z) / 2;
        EXPECT_NEAR(scene->orthoHalfHeight(), hz / c.fill, 1e-3) << "view " << c.view;
    }
}

TEST_F(SceneGl, FrontViewFrontFaceSpansSevenTenths)
{
    scene->setView(graph::VIEW_FRONT);
    scene->setFrustum();
    // Both points lie on the face at y = -60, since under perspective the pixel height depends on
    // depth. The expected span is 420 of 600 pixels, centred at x = 400.
    Vector3 bottom = window(Vector3(0, -60, 0));
    Vector3 top = window(Vector3(0, -60, 200));
    EXPECT_NEAR(top.y - bottom.y, 0.7f * 600.0f, 1.0f);
    EXPECT_NEAR(bottom.x, 400.0f, 1.0f);
}

TEST_F(SceneGl, ZoomLimits)
{
    // Below the lower limit the factor is raised to 0.2, not refused.
    scene->setScale(0.1f, Vector3::zero);
    EXPECT_EQ(scene->scaleFactor(), 0.2f);
    scene->setScale(2.5f, Vector3(1, 2, 3));
    EXPECT_EQ(scene->scaleFactor(), 2.5f);

    // scale multiplies the current factor, so the 2.5 left from above has to go back to 1 first.
    scene->setScale(1.0f, Vector3::zero);
    scene->scale(1.25f, Vector3::zero);
    EXPECT_FLOAT_EQ(scene->scaleFactor(), 1.25f);
    // The platform region would reach far past 100000 beyond the camera.
    scene->scale(1000.0f, Vector3::zero);
    // A zoom too far is dropped whole: the factor stays 1.25 instead of stopping at some largest
    // value.
    EXPECT_FLOAT_EQ(scene->scaleFactor(), 1.25f);
}

TEST_F(SceneGl, MouseZoomKeepsThePointUnderTheCursor)
{
    scene->setFrustum();
    const int x = 520, y = 210;
    // A pixel alone names a ray. The depth of the world origin picks the one point on it that is
    // followed through the zoom.
    float depth = scene->worldToViewport(Vector3::zero).z;
    Vector3 world = scene->viewportToWorld(x, y, depth);
    // Taken before the zoom, because mouseScale changes the view matrix. It turns the world point
    // into scene coordinates, which stay valid afterwards.
    Matrix4 inverse = scene->getViewMatrix().inverse();
    Vector3 q = inverse * world;
    scene->mouseScale(1.5f, float(x) + 0.7f, float(y) + 0.2f);
    EXPECT_FLOAT_EQ(scene->scaleFactor(), 1.5f);
    Vector3 w = window(q);
    // The tolerance leaves room for the cursor's fraction: zooming 1.5 times about 520.7 moves a
    // point at 520 to 520.7 - 1.5 * 0.7 = 519.65.
    EXPECT_NEAR(w.x, x, 0.5);
    EXPECT_NEAR(w.y, y, 0.5);
}

TEST_F(SceneGl, OrthographicAndBackRestoresTheDistance)
{
    scene->setFrustum();
    float perspectiveY = scene->getCamera()->position().y;
    scene->setProjectionMode(graph::PROJECTION_ORTHOGRAPHIC);
    EXPECT_EQ(scene->pendingUpdate(), graph::UPDATE_SCENE);
    scene->setFrustum();
    EXPECT_NE(scene->getCamera()->position().y, perspectiveY);
    scene->setProjectionMode(graph::PROJECTION_PERSPECTIVE);
    // Compared exactly and before any setFrustum call, so the mode switch itself has to bring the
    // old distance back.
    EXPECT_EQ(scene->getCamera()->position().y, perspectiveY);
    // In orthographic projection the frame's height maps by the ortho volume.
    scene->setProjectionMode(graph::PROJECTION_ORTHOGRAPHIC);
    scene->setView(graph::VIEW_FRONT);
    scene->setFrustum();
    // The two points differ in depth by 120. Only without perspective does their height difference
    // still come to 420 pixels.
    EXPECT_NEAR(window(Vector3(0, -60, 200)).y - window(Vector3(0, 60, 0)).y, 0.7f * 600.0f, 1.0f);
}

TEST_F(SceneGl, ViewportHeightZeroBecomesOne)
{
    testing::internal::CaptureStdout();
    scene->setViewPort(0, 0, 800, 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Scene, viewport(0, 0, 800, 1)\n");
    int vp[4];
    scene->getViewport(vp);
    EXPECT_EQ(vp[3], 1);
    // Reads the context itself, so the scene's stored viewport and the GL state are both held to
    // height 1.
    GLint gl[4];
    glGetIntegerv(GL_VIEWPORT, gl);
    EXPECT_EQ(gl[2], 800);
    EXPECT_EQ(gl[3], 1);
}

TEST_F(SceneGl, PendingUpdatesByMode)
{
    // Outside support mode a support update is widened to a model update; in support mode it is
    // kept as it is.
    scene->needRerender(graph::UPDATE_SUPPORT);
    EXPECT_EQ(scene->pendingUpdate(), graph::UPDATE_MODEL);
    scene->setRenderMode(graph::RENDER_MODE_SUPPORT, true);
    EXPECT_EQ(scene->pendingUpdate(), graph::UPDATE_SCENE);
    scene->needRerender(graph::UPDATE_SUPPORT);
    EXPECT_EQ(scene->pendingUpdate(), graph::UPDATE_SUPPORT);

    scene->setRenderMode(graph::RENDER_MODE_PREVIEW, false);
    EXPECT_FALSE(scene->getBaseFrame()->isBoundaryCheckEnabled());
    EXPECT_FALSE(scene->renderModeFlag());
    // Clears the pending request. Setting the mode already in force then asks for nothing and
    // leaves the flag false, even though true is passed.
    scene->needRerender(graph::UPDATE_NONE);
    scene->setRenderMode(graph::RENDER_MODE_PREVIEW, true);
    EXPECT_EQ(scene->pendingUpdate(), graph::UPDATE_NONE);
    EXPECT_FALSE(scene->renderModeFlag());
    scene->setRenderMode(graph::RENDER_MODE_MODEL, true);
    EXPECT_TRUE(scene->getBaseFrame()->isBoundaryCheckEnabled());

    scene->needRerender(graph::UPDATE_NONE);
    // The result is the setting before the call: false, then true. The second call changes nothing
    // and so requests no redraw.
    EXPECT_FALSE(scene->setSupportSphere(true));
    EXPECT_EQ(scene->pendingUpdate(), graph::UPDATE_SCENE);
    scene->needRerender(graph::UPDATE_NONE);
    EXPECT_TRUE(scene->setSupportSphere(true));
    EXPECT_EQ(scene->pendingUpdate(), graph::UPDATE_NONE);
}

TEST_F(SceneGl, ModelsJoinAndLeave)
{
    auto mesh = std::make_shared<graph::MeshModel>(testmesh::box(Vector3(0, 0, 0), Vector3(1, 1, 1)));
    auto box = std::make_shared<testmodel::BoxModel>(Vector3(0, 0, 0), Vector3(1, 1, 1));
    // Both models start clean, so the dirty state seen after adding them does not come from their
    // construction.
    mesh->clearDirtyFlag();
    box->settle();

    scene->addModel(nullptr);
    EXPECT_FALSE(scene->isDirty());
    scene->addModel(mesh);
    scene->addModel(box);
    EXPECT_EQ(scene->getModel().size(), 2u);
    EXPECT_EQ(mesh->scene(), scene.get());
    EXPECT_NEAR(mesh->steepSinValue(), std::sin(45.0f * zrmesh::Math::deg2Rad), 1e-6);
    EXPECT_EQ(mesh->displayMode(), graph::DISPLAY_NORMAL);
    EXPECT_TRUE(scene->isDirty());

    // A model's change asks the scene for a redraw and reports unsaved work.
    scene->setDirty(false);
    EXPECT_FALSE(scene->isDirty());
    scene->needRerender(graph::UPDATE_NONE);
    box->translate(Vector3(1, 0, 0));
    EXPECT_EQ(scene->pendingUpdate(), graph::UPDATE_MODEL);
    EXPECT_TRUE(scene->isDirty());
    scene->setDirty(false);
    // Cleaning the scene also cleans the models in it.
    EXPECT_FALSE(box->isDirty());

    // Not in the scene: nothing changes.
    auto stranger = std::make_shared<testmodel::BoxModel>(Vector3(0, 0, 0), Vector3(1, 1, 1));
    scene->removeModel(stranger);
    EXPECT_FALSE(scene->isDirty());

    auto* picks = graph::Singleton<graph::PickContainer>::instance();
    // The box is picked and hovered while the picked facet belongs to the mesh. Removing the box
    // must drop its own pick, hover and status but leave the facet showing until the mesh goes.
    picks->addModel(box);
    picks->setHoverObject(box);
    scene->pickedFacet().setModel(mesh);
    scene->showPickedFacet(true);
    scene->removeModel(box);
    EXPECT_TRUE(picks->getModel().empty());
    EXPECT_EQ(picks->hoverObject(), nullptr);
    EXPECT_EQ(box->status(), 0);
    EXPECT_EQ(box->scene(), nullptr);
    EXPECT_TRUE(scene->pickedFacet().isVisible());
    EXPECT_TRUE(scene->isDirty());

    scene->removeModel(mesh);
    EXPECT_FALSE(scene->pickedFacet().isVisible());
    EXPECT_EQ(mesh->scene(), nullptr);
    EXPECT_TRUE(scene->getModel().empty());

    // Removed models can be added again; clearModel must then unpick and detach them just as
    // removeModel does.
    scene->addModel(mesh);
    scene->addModel(box);
    picks->addModel(mesh);
    scene->clearModel();
    EXPECT_TRUE(scene->getModel().empty());
    EXPECT_FALSE(mesh->isPicked());
    EXPECT_EQ(mesh->scene(), nullptr);
}

TEST_F(SceneGl, UnsavedWorkStaysUntilTheSceneIsMadeClean)
{
    using Edit = std::function<void(testmodel::BoxModel& a, Scene& s)>;
    const struct {
        const char* what;
        Edit edit;
        // Whether model a itself is dirty after the edit. It is false for the added model, where
        // the scene has to report unsaved work while a stays clean.
        bool modelDirty;
    } cases[] = {
        {"model A moved", [](testmodel::BoxModel& a, Scene&) { a.translate(Vector3(1, 0, 0)); }, true},
        {"model A's material slot", [](testmodel::BoxModel& a, Scene&) { a.setExtruder(graph::EXTRUDER_SECOND); },
         true},
        {"a model added",
         [](testmodel::BoxModel&, Scene& s) {
             auto c = std::make_shared<testmodel::BoxModel>(Vector3(5, 5, 0), Vector3(6, 6, 1));
             c->settle();
             s.addModel(c);
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The scene is shared by the cases in this loop, so models from the previous case are
        // taken out first.
        scene->clearModel();
        auto a = std::make_shared<testmodel::BoxModel>(Vector3(0, 0, 0), Vector3(1, 1, 1));
        auto b = std::make_shared<testmodel::BoxModel>(Vector3(2, 0, 0), Vector3(3, 1, 1));
        a->settle();
        b->settle();
        scene->addModel(a);
        scene->addModel(b);
        scene->setDirty(false);
        ASSERT_FALSE(scene->isDirty());

        c.edit(*a, *scene);
        ASSERT_TRUE(scene->isDirty());
        // A clean model's hook runs on each change of its attach flag.
        b->setAttachFlag(true);
        b->setAttachFlag(false);
        // One call for true and one for false. Neither may wipe out the unsaved work that came
        // from the edit.
        EXPECT_EQ(b->resaves, 2);
        EXPECT_TRUE(scene->isDirty());
        EXPECT_EQ(a->isDirty(), c.modelDirty);

        // A save makes everything clean.
        scene->setDirty(false);
        EXPECT_FALSE(scene->isDirty());
        EXPECT_FALSE(a->isDirty());
    }
}

TEST_F(SceneGl, BackPointersAndOwnedPreview)
{
    graph::ModelManipulation gizmo;
    scene->setModelManipulation(&gizmo);
    EXPECT_EQ(gizmo.scene(), scene.get());
    scene->setModelManipulation(nullptr);
    EXPECT_EQ(gizmo.scene(), nullptr);
    EXPECT_EQ(scene->modelManipulation(), nullptr);

    graph::CutPlane first, second;
    // The scene and the plane point at each other. Replacing the plane must clear the old one's
    // pointer, while setting the same plane again must not leave it detached.
    scene->setCutPlane(&first);
    scene->setCutPlane(&second);
    EXPECT_EQ(first.scene(), nullptr);
    EXPECT_EQ(second.scene(), scene.get());
    scene->setCutPlane(&second);
    EXPECT_EQ(second.scene(), scene.get());

    // Counts destructor calls through a pointer, so the count can be read after the object is
    // gone.
    struct CountedSvg : graph::SvgModel {
        int* deleted;
        explicit CountedSvg(int* d) : deleted(d) {}
        ~CountedSvg() override { ++*deleted; }
    };
    int deleted = 0;
    // The scene takes ownership of the raw pointer. Replacing a preview deletes the old one, but
    // passing the current one again must not, or the scene would hold a deleted object.
    scene->addGcodeModel(new CountedSvg(&deleted));
    auto* second_preview = new CountedSvg(&deleted);
    scene->addGcodeModel(second_preview);
    EXPECT_EQ(deleted, 1);
    scene->addGcodeModel(second_preview);
    EXPECT_EQ(deleted, 1);
    // Also needed for lifetime: the scene outlives the local counter that the preview's destructor
    // writes to. Clearing with no preview still returns true.
    EXPECT_TRUE(scene->clearGcodeModel());
    EXPECT_EQ(deleted, 2);
    EXPECT_EQ(scene->gcodeModel(), nullptr);
    EXPECT_TRUE(scene->clearGcodeModel());
    EXPECT_EQ(deleted, 2);
}

TEST_F(SceneGl, InitializeSetsLightCameraAndFrame)
{
    EXPECT_EQ(scene->getLight()->ambient()[0], 0.5f);
    EXPECT_EQ(scene->getLight()->specular()[1], 0.25f);
    EXPECT_EQ(scene->getCamera()->getNear(), 1.0);
    EXPECT_GE(scene->getCamera()->getFar(), 1000.0);
    EXPECT_EQ(scene->getBaseFrame()->getFrameSize().x, 192.0f);
    ASSERT_NE(scene->sphereMesh().mesh(), nullptr);
    EXPECT_NEAR(scene->sphereMesh().mesh()->m_boundingBox.max.z, 0.4f, 1e-6);
    EXPECT_FALSE(scene->pickedFacet().isVisible());

    // A new frame size re-homes the view.
    scene->setView(graph::VIEW_TOP);
    scene->setFrameSize(Vector3(100, 100, 200), Vector2(100, 100));
    // cos 30 is about 0.866, which matches the 30 degree turn about z in row 0 of the views table.
    EXPECT_NEAR(scene->rotation()[0][0], std::cos(30.0f * zrmesh::Math::deg2Rad), 1e-6);
    scene->setPlatHoles({{1, 2, 3}});
    EXPECT_EQ(scene->getBaseFrame()->platHoles().size(), 1u);

    scene->destroy();
    EXPECT_EQ(scene->getCamera(), nullptr);
    EXPECT_EQ(scene->getBaseFrame(), nullptr);
}

TEST(SceneDeath, FramingWithoutCameraStops)
{
    // This style runs the test binary again for the child process instead of continuing from a
    // bare fork. The scene there has no camera, and the child's error output has to contain the
    // pattern m_camera.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            Scene scene;
            scene.resetScene(graph::VIEW_HOME, 0.7f);
        },
        "m_camera");
}
