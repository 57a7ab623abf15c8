// GLEW must come before any Qt OpenGL header.
#include <GL/glew.h>

#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include <zrmesh/Matrix3.h>

#include "GlContext.h"
#include "TestMeshes.h"
#include "draw_Target.h"
#include "graph/DrawingPin.h"
#include "graph/MeshModel.h"
#include "graph/Scene.h"
#include "graph/VisualTriangle.h"

using graph::DrawingPin;
using graph::Scene;
using zrmesh::Vector2;
using zrmesh::Vector3;

namespace {

// The first tests check the pin's placement matrix and a facet's normal by numbers alone, with no
// drawing. The MarkerGl tests then render a whole scene into a square target of this side and look
// for red pixels where the pin or the facet outline should be. A scene point goes through
// sceneToViewport to a window position, and the pixel there is judged by isRed. The scene's
// viewport has the same size as the target, so window positions serve directly as pixel indices.
const int kSide = 256;

testing::AssertionResult near(const Vector3& a, const Vector3& b, float tolerance = 1e-5f)
{
    // Compares the distance between the points, not each coordinate, and returns a result that
    // prints both points when EXPECT_TRUE fails.
    if (a.distance(b) <= tolerance) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") is not (" << b.x << ", "
                                       << b.y << ", " << b.z << ")";
}

TEST(DrawingPin, StandsOnThePointAndPointsAlongTheNormalByATurn)
{
    const Vector3 p(3, -4, 12);
    const struct {
        // along is the direction at unit length. (0, 0, -3) becomes (0, 0, -1), and (0, -1, 1) is
        // divided by sqrt(2), which gives sqrt(0.5) for each part.
        Vector3 direction, along;
    } cases[] = {
        {Vector3(0, 0, 1), Vector3(0, 0, 1)},
        {Vector3(0, 0, -1), Vector3(0, 0, -1)},
        {Vector3(0, 0, -3), Vector3(0, 0, -1)},
        {Vector3(2, 0, 0), Vector3(1, 0, 0)},
        {Vector3(0, -1, 1), Vector3(0, -std::sqrt(0.5f), std::sqrt(0.5f))},
    };
    // The pin needs a model to be visible. This box takes no part in the expected placement.
    auto model = std::make_shared<graph::MeshModel>(testmesh::box(Vector3(0, 0, 0), Vector3(1, 1, 1)));
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "direction " << c.direction.x << ", " << c.direction.y << ", "
                                        << c.direction.z);
        DrawingPin pin;
        pin.update(p, c.direction, model);
        EXPECT_TRUE(pin.isVisible());
        EXPECT_TRUE(near(pin.direction(), c.direction)) << "the direction is kept as given";
        const zrmesh::Matrix4& t = pin.transform();
        EXPECT_TRUE(near(t * Vector3(0, 0, 0), p)) << "the tip stands on the point";
        // A point 10 up the pin's own axis must land exactly 10 along the direction, so a long
        // direction vector does not stretch the pin.
        EXPECT_TRUE(near(t * Vector3(0, 0, 10), p + c.along * 10.0f, 1e-4f));
        zrmesh::Matrix3 turn;
        t.extract3x3Matrix(turn);
        // A mirror would also bring the axis onto the direction, but its determinant is -1.
        EXPECT_NEAR(turn.determinant(), 1.0f, 1e-5f) << "a turn, never a mirror";
        // For a pure rotation, the matrix times its transpose is the identity, so the vector comes
        // back unchanged. A scale or shear would alter it.
        EXPECT_TRUE(near(turn * turn.transpose() * Vector3(1, 2, 3), Vector3(1, 2, 3), 1e-5f));
    }

    // Upright: the mesh is only moved.
    DrawingPin pin;
    pin.update(p, Vector3(0, 0, 1), model);
    // Upright must also mean no spin about z, which the axis check alone would not notice.
    EXPECT_TRUE(near(pin.transform() * Vector3(1, 2, 0), p + Vector3(1, 2, 0)));
    // Straight down is a half-turn about a horizontal axis: one of x and y
    // keeps its sign, which a mirror through the tip would not.
    pin.update(p, Vector3(0, 0, -1), model);
    const Vector3 x = pin.transform() * Vector3(1, 0, 0) - p;
    const Vector3 y = pin.transform() * Vector3(0, 1, 0) - p;
    // A half-turn about x gives +1 for x and -1 for y, and one about y the reverse, so the product
    // is -1 either way. A mirror through the tip would give -1 * -1 = +1.
    EXPECT_NEAR(x.x * y.y, -1.0f, 1e-5f);
}

TEST(DrawingPin, ANullModelHidesItAndKeepsPositionAndDirection)
{
    auto model = std::make_shared<graph::MeshModel>(testmesh::box(Vector3(0, 0, 0), Vector3(1, 1, 1)));
    DrawingPin pin;
    // A new pin has no model, so it starts hidden, with its direction up.
    EXPECT_FALSE(pin.isVisible());
    EXPECT_EQ(pin.direction(), Vector3(0, 0, 1));
    pin.update(Vector3(1, 2, 3), Vector3(0, 1, 0), model);
    // A copy, so that later changes to the pin cannot alter what it is compared with.
    const zrmesh::Matrix4 placed = pin.transform();
    pin.setModel(nullptr);
    EXPECT_FALSE(pin.isVisible());
    EXPECT_EQ(pin.model(), nullptr);
    EXPECT_EQ(pin.position(), Vector3(1, 2, 3));
    EXPECT_EQ(pin.direction(), Vector3(0, 1, 0));
    EXPECT_EQ(pin.transform(), placed);
    pin.setPosition(Vector3(7, 7, 7));
    pin.setDirection(Vector3(1, 0, 0));
    // The matrix is worked out in update, so a new position or direction set singly does not show
    // in transform().
    EXPECT_EQ(pin.transform(), placed) << "the setters leave the placement";
    pin.setModel(model);
    // Visibility follows the model: setting one shows the pin, setting null hides it.
    EXPECT_TRUE(pin.isVisible());
}

TEST(VisualTriangle, CornersGiveTheNormal)
{
    graph::VisualTriangle facet(Vector3(0, 0, 0), Vector3(2, 0, 0), Vector3(0, 2, 0));
    EXPECT_TRUE(facet.isVisible());
    EXPECT_EQ(facet.model(), nullptr);
    // The normal is the cross product of the edges from the first corner, at unit length: (2, 0,
    // 0) x (0, 2, 0) = (0, 0, 4), hence (0, 0, 1).
    EXPECT_TRUE(near(facet.triangle().normal, Vector3(0, 0, 1)));
    // Swapping the last two corners reverses the winding and so flips the normal.
    facet.setTriangle(Vector3(0, 0, 0), Vector3(0, 2, 0), Vector3(2, 0, 0));
    EXPECT_TRUE(near(facet.triangle().normal, Vector3(0, 0, -1)));
    // The normal comes first, then the corners. These corners alone would give (0, 0, 1), so (1,
    // 0, 0) can only be the value passed in.
    const graph::VisualTriangle given(Vector3(1, 0, 0), Vector3(0, 0, 0), Vector3(2, 0, 0), Vector3(0, 2, 0));
    EXPECT_TRUE(near(given.triangle().normal, Vector3(1, 0, 0))) << "a given normal is kept";
}

bool isRed(const drawtest::Pixel& p)
{
    // The low bar for red lets a shaded face count, while the tight limits on green and blue keep
    // out greys and whites, whose channels are alike.
    return p[0] > 40 && p[1] < 8 && p[2] < 8;
}

// Holds a scene whose pin mesh is a box with its tip at the origin, seen from the front. Tests
// change the scene, call draw(), then read pixels back; without draw() they would read the
// previous frame.
class MarkerGl : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(drawtest::initShaders()) << "needs an X display: run under xvfb-run -a";
        target = std::make_unique<drawtest::Target>(kSide, kSide);
        testing::internal::CaptureStdout();
        scene = std::make_unique<Scene>();
        // Tip at the origin, 10 along +Z.
        scene->initialize(Vector3(192, 120, 200), Vector2(192, 120), {},
                          testmesh::box(Vector3(-1.5f, -1.5f, 0), Vector3(1.5f, 1.5f, 10)));
        // Must match the target's size, since window positions are used as pixel indices without
        // scaling.
        scene->setViewPort(0, 0, kSide, kSide);
        scene->setView(graph::VIEW_FRONT);
        testing::internal::GetCapturedStdout();
        // Not added to the scene here. A test that needs the scene to own it calls addModel
        // itself.
        model = std::make_shared<graph::MeshModel>(testmesh::box(Vector3(0, 0, 0), Vector3(1, 1, 1)));
    }
    void TearDown() override
    {
        testing::internal::CaptureStdout();
        // Released in the reverse of the order in SetUp, with the drawing target last.
        scene.reset();
        model.reset();
        testing::internal::GetCapturedStdout();
        target.reset();
    }
    drawtest::Pixel pixelAt(const Vector3& p)
    {
        const Vector3 w = scene->sceneToViewport(p);
        return target->pixel(static_cast<int>(w.x), static_cast<int>(w.y));
    }
    // Any red pixel within two of the window point of p, up and down.
    bool redNear(const Vector3& p)
    {
        const Vector3 w = scene->sceneToViewport(p);
        for (int dy = -2; dy <= 2; ++dy) {
            // The outline is a thin line that rounding may put a row or two off, so one exact
            // pixel would not do.
            if (isRed(target->pixel(static_cast<int>(w.x), static_cast<int>(w.y) + dy))) {
                return true;
            }
        }
        return false;
    }
    void draw()
    {
        // Asks for a redraw outright, so the picture does not depend on the change under test
        // having asked for one.
        scene->needRerender(graph::UPDATE_SCENE);
        scene->render();
    }

    std::unique_ptr<drawtest::Target> target;
    std::unique_ptr<Scene> scene;
    std::shared_ptr<graph::MeshModel> model;
};

TEST_F(MarkerGl, PinIsDrawnAlongItsDirectionWhileOnAModel)
{
    const Vector3 p(0, -80, 60);
    // The pin is 10 long, so 5 to either side of the tip is the middle of its body when it points
    // that way.
    const Vector3 up = p + Vector3(0, 0, 5), down = p - Vector3(0, 0, 5);
    // A first frame without the pin shows that neither spot is red by itself.
    draw();
    EXPECT_FALSE(isRed(pixelAt(up)));
    EXPECT_FALSE(isRed(pixelAt(down)));

    scene->updateDrawingPin(p, Vector3(0, 0, 1), model);
    draw();
    EXPECT_TRUE(isRed(pixelAt(up)));
    EXPECT_FALSE(isRed(pixelAt(down)));

    scene->updateDrawingPin(p, Vector3(0, 0, -1), model);
    draw();
    EXPECT_FALSE(isRed(pixelAt(up)));
    EXPECT_TRUE(isRed(pixelAt(down))) << "straight down";

    scene->resetDrawingPin();
    draw();
    EXPECT_FALSE(isRed(pixelAt(down)));
    // Resetting takes away the model and with it the drawing, but the last position and direction
    // stay.
    EXPECT_EQ(scene->drawingPin()->position(), p);
    EXPECT_EQ(scene->drawingPin()->direction(), Vector3(0, 0, -1));
}

TEST_F(MarkerGl, PinWithoutMeshIsNeverDrawnButKeepsItsPlace)
{
    testing::internal::CaptureStdout();
    // A second initialize with a null mesh replaces the pin mesh given in SetUp.
    scene->initialize(Vector3(192, 120, 200), Vector2(192, 120), {}, nullptr);
    testing::internal::GetCapturedStdout();
    const Vector3 p(0, -80, 60);
    scene->updateDrawingPin(p, Vector3(0, 0, 1), model);
    // The pin counts as shown because it has a model, even though there is no mesh to draw.
    EXPECT_TRUE(scene->isDrawingPinShown());
    draw();
    EXPECT_FALSE(isRed(pixelAt(p + Vector3(0, 0, 5))));
    EXPECT_EQ(scene->drawingPin()->position(), p);
    EXPECT_EQ(scene->drawingPin()->model(), model);
}

TEST_F(MarkerGl, PickedFacetIsOutlinedOnlyWhenPickingShowsIt)
{
    // In front of the platform, its lower edge level.
    const Vector3 a(-40, -80, 20), b(40, -80, 20), c(0, -80, 80);
    // On the level edge from a to b, away from the corners.
    const Vector3 edge(10, -80, 20);
    const zrmesh::Triangle triangle(a, b, c);
    scene->addModel(model);
    scene->setPickedFacet(triangle, model);
    scene->showPickedFacet(true);
    draw();
    // The outline needs three things at once: facet picking enabled, the facet visible, and a
    // model behind it. The steps below take them one at a time.
    EXPECT_FALSE(redNear(edge)) << "facet picking is off";

    scene->enableFacetPick(true);
    draw();
    EXPECT_TRUE(redNear(edge));
    // At height 40 the triangle reaches about 26.7 to either side of x = 0, so this point is well
    // inside it.
    EXPECT_FALSE(isRed(pixelAt(Vector3(0, -80, 40)))) << "an outline, not a filled face";

    scene->pickedFacet().hide();
    draw();
    EXPECT_FALSE(redNear(edge)) << "a hidden facet draws nothing";
    // Shown again first, so that the missing model is the only reason left for drawing nothing.
    scene->showPickedFacet(true);
    scene->setPickedFacet(triangle, nullptr);
    draw();
    EXPECT_FALSE(redNear(edge)) << "nor one without a model";

    scene->setPickedFacet(triangle, model);
    // Removing the model must also hide the facet, or it would outline a face no longer in the
    // scene.
    scene->removeModel(model);
    EXPECT_FALSE(scene->pickedFacet().isVisible()) << "its model left the scene";
}

} // namespace
