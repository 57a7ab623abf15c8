/*
 * Draws the platform frame of a real scene into a test target and checks single pixels against
 * blended colours. The fixture sets up the GL context, shaders, target and scene for each test. A
 * test then chooses the view, render mode, models or holes, calls draw(), and probes scene points,
 * which at() projects to viewport pixels. Pixels show the last draw(), so a changed state needs a
 * new draw() before it is probed. Expected colours are built in painting order: plate over
 * background, then hole over plate.
 */
#include <GL/glew.h>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <zrmesh/Vector2.h>
#include <zrmesh/Vector3.h>

#include "GlContext.h"
#include "TestModels.h"
#include "draw_Target.h"
#include "graph/BaseFrame.h"
#include "graph/Camera.h"
#include "graph/PickContainer.h"
#include "graph/PublicFunc.h"
#include "graph/Scene.h"
#include "graph/Singleton.h"

using drawtest::over;
using drawtest::pixelNear;
using graph::BaseFrame;
using graph::Color;
using zrmesh::Ray;
using zrmesh::Vector2;
using zrmesh::Vector3;

namespace {

// Wide enough for the plate when the depth fills the height.
constexpr int kWidth = 480;
// The ratio 480 / 300 = 1.6 equals the platform's 192 / 120, so a change to one pair needs a look
// at the other.
constexpr int kHeight = 300;
const float kW = 192.0f;
const float kD = 120.0f;
const float kH = 200.0f;
// The plate is probed at this height, just under z = 0, where the test models stand.
const float kFloor = -0.05f;
const Color kBackground(0.926f, 0.926f, 0.926f, 0.0f);
const Color kPlate(0.7f, 0.7f, 0.7f, 0.5f);
const Color kHole(1.0f, 1.0f, 1.0f, 0.5f);

class FrameDrawGl : public testing::Test {
protected:
    // A fatal assertion only leaves SetUp(). googletest then skips the test body but still runs
    // TearDown(), where reset() on an empty unique_ptr does nothing.
    void SetUp() override
    {
        ASSERT_TRUE(makeGlContextCurrent()) << "needs an X display: run under xvfb-run -a";
        ASSERT_TRUE(drawtest::initShaders());
        target = std::make_unique<drawtest::Target>(kWidth, kHeight);
        // Keeps what the scene prints during its set-up out of the test log. googletest allows one
        // stdout capture at a time, so this one has to be ended below before another can start.
        testing::internal::CaptureStdout();
        scene = std::make_unique<graph::Scene>();
        scene->setViewPort(0, 0, kWidth, kHeight);
        scene->initialize(Vector3(kW, kD, kH), Vector2(kW, kD), {}, nullptr);
        testing::internal::GetCapturedStdout();
        // Parallel rays keep the top edges over the bottom ones.
        scene->setProjectionMode(graph::PROJECTION_ORTHOGRAPHIC);
        scene->setView(graph::VIEW_TOP);
    }
    void TearDown() override
    {
        // The scene goes first, while its target still exists. The pick container is a singleton
        // that outlives the fixture, so it is reset by hand between tests.
        scene.reset();
        target.reset();
        graph::Singleton<graph::PickContainer>::instance()->reset();
    }

    BaseFrame& frame() { return *scene->getBaseFrame(); }

    // The scene's frame set-up, reduced to what the frame relies on.
    void draw()
    {
        target->clear(kBackground);
        scene->setFrustum();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        double m[16];
        // glMultMatrixd multiplies from the right, so a point passes through the scene's view
        // matrix first and the camera's second. The order of the two calls matters.
        graph::PublicFunc::toGLMatrix(scene->getCameraViewMatrix(), m);
        glMultMatrixd(m);
        graph::PublicFunc::toGLMatrix(scene->getViewMatrix(), m);
        glMultMatrixd(m);
        frame().render();
        // Depth writes must be on when the next picture starts, because glClear leaves the depth
        // buffer unchanged while the mask is off.
        glDepthMask(GL_TRUE);
    }

    drawtest::Pixel at(const Vector3& p)
    {
        const Vector3 w = scene->sceneToViewport(p);
        // Non-fatal, because the ASSERT macros need a function returning void. A probe outside the
        // viewport fails the test, yet the pixel is still read.
        EXPECT_TRUE(w.x >= 0 && w.x < kWidth && w.y >= 0 && w.y < kHeight) << w.x << ", " << w.y;
        return target->pixel(static_cast<int>(w.x), static_cast<int>(w.y));
    }
    // A point of the plate's plane.
    drawtest::Pixel atPlate(float x, float y) { return at(Vector3(x, y, kFloor)); }

    struct PlatePoint {
        const char* what;
        float x, y;
        Color expected;
    };
    void expectOnPlate(const std::vector<PlatePoint>& points)
    {
        for (const auto& p : points) {
            EXPECT_TRUE(pixelNear(atPlate(p.x, p.y), p.expected)) << p.what;
        }
    }

    std::unique_ptr<drawtest::Target> target;
    std::unique_ptr<graph::Scene> scene;
};

} // namespace

// Probes on both sides of a border catch a plate that is too large as well as one too small. The
// corner probes lie 2.83 m and 3.68 m from the platform's corner, either side of the 3 m radius.
TEST_F(FrameDrawGl, PlateCoversPlatformAndMarginFromAbove)
{
    draw();
    const Color plate = over(kBackground, kPlate);
    // One hundredth of the width, 1.92. The margin ends at 3 m = 5.76, so 2 m (3.84) is still
    // plate and 4 m (7.68) is background.
    const float m = 0.01f * kW;
    expectOnPlate({
        {"centre", 0, 0, plate},
        {"left margin", -kW / 2 - 2 * m, 0, plate},
        {"beyond the left margin", -kW / 2 - 4 * m, 0, kBackground},
        {"right margin", kW / 2 + 2 * m, 10, plate},
        {"beyond the right margin", kW / 2 + 4 * m, 10, kBackground},
        // Every margin is 3 % of the width, in depth too.
        {"back margin", 20, kD / 2 + 2 * m, plate},
        {"beyond the back margin", 20, kD / 2 + 4 * m, kBackground},
        {"front margin", 20, -kD / 2 - 2 * m, plate},
        // The front marker stands out in the middle.
        {"marker", 0, -kD / 2 - 3 * m - 0.02f * kD - 1.5f * m, plate},
        {"beside the marker", 20, -kD / 2 - 3 * m - 0.02f * kD - 1.5f * m, kBackground},
        // Rounded corners: inside the quarter circle, and its corner cut off.
        {"corner arc", -kW / 2 - 2 * m, -kD / 2 - 2 * m, plate},
        {"corner cut", -kW / 2 - 2.6f * m, -kD / 2 - 2.6f * m, kBackground},
    });
    EXPECT_FALSE(frame().isOutofFrame());
}

TEST_F(FrameDrawGl, SupportEditingHidesThePlateUnlessSeenFromAbove)
{
    const Color plate = over(kBackground, kPlate);
    const struct {
        const char* what;
        graph::ViewMode view;
        float tilt;
        float zoom;
        // Applies to support editing alone; in model editing the plate is expected in every case.
        bool shown;
    } cases[] = {
        {"top", graph::VIEW_TOP, 0, 1, true},
        {"top, 5 degrees off", graph::VIEW_TOP, -5, 1, true},
        {"home", graph::VIEW_HOME, 0, 1, false},
        // Zoomed, the direction alone decides.
        {"home zoomed out to 0.4", graph::VIEW_HOME, 0, 0.4f, false},
        // Looking 10 degrees down from the front: the scene view alone would
        // turn the z axis away from the eye and show it.
        {"front, 10 degrees down", graph::VIEW_FRONT, 10, 1, false},
        {"front, 30 degrees down", graph::VIEW_FRONT, 30, 1, false},
    };
    // The orthographic projection zooms about the view's centre too.
    scene->setProjectionMode(graph::PROJECTION_PERSPECTIVE);
    for (const auto& c : cases) {
        for (graph::RenderMode mode : {graph::RENDER_MODE_MODEL, graph::RENDER_MODE_SUPPORT}) {
            scene->setRenderMode(mode, true);
            scene->setView(c.view);
            // The tilt is added to the named view, so it has to follow setView(). The zoom centre
            // below uses the rotation that results from both.
            scene->rotate(Vector3(c.tilt, 0, 0), Vector3::zero, graph::ROTATE_SPACE_SCENE);
            // About the probed point, which stays in view.
            scene->setScale(c.zoom, scene->rotation() * Vector3(10, 10, kFloor));
            draw();
            const bool shown = mode == graph::RENDER_MODE_MODEL || c.shown;
            EXPECT_TRUE(pixelNear(atPlate(10, 10), shown ? plate : kBackground))
                << c.what << (mode == graph::RENDER_MODE_MODEL ? " in model editing" : " in support editing");
        }
    }
}

// Crossing decides the fence's colour and picking its opacity: a crossed side is dark red at 0.25,
// a picked one white at 0.1, and a side that is both stays red but takes 0.1.
TEST_F(FrameDrawGl, FencesOnCrossedAndPickedSides)
{
    scene->setView(graph::VIEW_LEFT);
    const Vector3 leftFace(-kW / 2, 10, kH / 2);
    // Spans x from -101 to -86 and so straddles the left side at -96. The other box stays well
    // within the platform.
    auto model = std::make_shared<testmodel::BoxModel>(Vector3(-kW / 2 - 5, -10, 0), Vector3(-kW / 2 + 10, 10, 20));
    auto inside = std::make_shared<testmodel::BoxModel>(Vector3(-10, -10, 0), Vector3(10, 10, 20));
    // Travels along +x and meets the left side at (-96, 10, 100), the very point whose pixel is
    // checked.
    const Ray fromLeft(Vector3(-1000, 10, kH / 2), Vector3(1, 0, 0));
    const struct {
        const char* what;
        std::shared_ptr<testmodel::BoxModel> model;
        bool picked;
        Color fence;
    } cases[] = {
        {"inside, not picked", inside, false, kBackground},
        {"crossed", model, false, over(kBackground, Color(0.5f, 0, 0, 0.25f))},
        {"picked", inside, true, over(kBackground, Color(1, 1, 1, 0.1f))},
        {"crossed and picked", model, true, over(kBackground, Color(0.5f, 0, 0, 0.1f))},
    };
    for (const auto& c : cases) {
        scene->clearModel();
        scene->addModel(c.model);
        // One frame serves all the cases, so the previous pick has to be dropped before the next
        // picture.
        frame().resetPickedFrame();
        if (c.picked) {
            BaseFrame::FramePicked side;
            // The call reports the side and also leaves it picked, which the following draw()
            // shows.
            ASSERT_TRUE(frame().pointPick(side, fromLeft));
            ASSERT_EQ(side, BaseFrame::FRAME_LEFT);
        }
        draw();
        EXPECT_TRUE(pixelNear(at(leftFace), c.fence)) << c.what;
        // Comparing the pointers tells the crossing box from the inner one, whether or not the
        // side is picked.
        EXPECT_EQ(frame().isOutofFrame(), c.model == model) << c.what;
        EXPECT_TRUE(frame().isLeftCrossed() == (c.model == model)) << c.what;
    }

    // The sliced-file preview draws no fence for the models.
    scene->clearModel();
    // The crossing box again, so a missing fence is due to the preview mode and not to a model
    // that fits.
    scene->addModel(model);
    frame().resetPickedFrame();
    scene->setRenderMode(graph::RENDER_MODE_PREVIEW, true);
    draw();
    EXPECT_TRUE(pixelNear(at(leftFace), kBackground));
    EXPECT_FALSE(frame().isOutofFrame());
}

// The third number of a hole acts as its radius: 7 from the inner hole's centre is still hole, 10
// is plate. The edge hole reaches x = 116 by radius but shows only up to the platform's edge at
// 96.
TEST_F(FrameDrawGl, PlatformHolesShowOnlyOnThePlatform)
{
    // Across the right edge, reaching past the plate's margin.
    scene->setPlatHoles({graph::PlatHole{kW / 2, 0, 20}, graph::PlatHole{-40, 20, 8}});
    draw();
    const Color plate = over(kBackground, kPlate);
    const Color hole = over(plate, kHole);
    const float m = 0.01f * kW;
    expectOnPlate({
        {"edge hole, inside", kW / 2 - 10, 0, hole},
        {"edge hole, on the margin", kW / 2 + 2 * m, 0, plate},
        {"edge hole, past the margin", kW / 2 + 12, 0, kBackground},
        {"edge hole, past the margin, off centre", kW / 2 + 10, 8, kBackground},
        {"beside the edge hole", kW / 2 - 10, 30, plate},
        {"inner hole", -40, 20, hole},
        {"inner hole's rim", -40, 27, hole},
        {"outside the inner hole", -40, 30, plate},
    });
}
