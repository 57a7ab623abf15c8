// GLEW must come before any Qt OpenGL header.
#include <GL/glew.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

#include <QImage>
#include <gtest/gtest.h>

#include "GlContext.h"
#include "draw_Target.h"
#include "graph/Scene.h"
#include "graph/Singleton.h"
#include "graph/ViewBox.h"

using graph::Scene;
using graph::ViewBox;
using zrmesh::Vector2;
using zrmesh::Vector3;

namespace {

const int kSide = 256;
// The cube sits in the upper right corner, clear of the platform.
const int kCubeX = 64;
const int kCubeY = 64;

using Rgb = std::array<int, 3>;
// Hues that tell every image apart whatever the light does to brightness.
const Rgb kFaces[6] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}, {255, 0, 255}, {0, 255, 255}};
const Rgb kHighlights[6] = {{255, 128, 0}, {128, 255, 0}, {0, 128, 255}, {255, 0, 128}, {128, 0, 255}, {0, 255, 128}};

// The face that stands for each standard view, by view number.
const int kFaceOfView[7] = {-1, 2, 3, 4, 5, 0, 1};

void fill(QImage* images, const Rgb* colours, QImage::Format format)
{
    for (int i = 0; i < 6; ++i) {
        images[i] = QImage(8, 8, format);
        images[i].fill(QColor(colours[i][0], colours[i][1], colours[i][2]));
    }
}

// The colour under the cube's light: the image's colour scaled by one
// factor between a half and one.
testing::AssertionResult isColour(const drawtest::Pixel& p, const Rgb& c)
{
    const int top = std::max({c[0], c[1], c[2]});
    const int shown = std::max({p[0], p[1], p[2]});
    const float k = top > 0 ? static_cast<float>(shown) / static_cast<float>(top) : 1.0f;
    bool ok = k >= 0.5f && k <= 1.0f;
    for (int i = 0; i < 3; ++i) {
        ok = ok && std::abs(static_cast<float>(p[i]) - k * static_cast<float>(c[i])) <= 3.0f;
    }
    if (ok) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << "pixel (" << p[0] << ", " << p[1] << ", " << p[2] << ") is not lit ("
                                       << c[0] << ", " << c[1] << ", " << c[2] << ")";
}

bool same(const drawtest::Pixel& p, const Rgb& c)
{
    return static_cast<bool>(isColour(p, c));
}

class ViewBoxGl : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(drawtest::initShaders()) << "needs an X display: run under xvfb-run -a";
        target = std::make_unique<drawtest::Target>(kSide, kSide);
        testing::internal::CaptureStdout();
        scene = std::make_unique<Scene>();
        scene->initialize(Vector3(192, 120, 200), Vector2(192, 120), {}, nullptr);
        scene->setViewPort(0, 0, kSide, kSide);
        scene->setView(graph::VIEW_FRONT);
        testing::internal::GetCapturedStdout();
        scene->setViewBoxPosition(kCubeX, kCubeY);
        fill(normal, kFaces, QImage::Format_RGB888);
        fill(highlighted, kHighlights, QImage::Format_RGB888);
    }
    void TearDown() override
    {
        testing::internal::CaptureStdout();
        scene.reset();
        testing::internal::GetCapturedStdout();
        target.reset();
    }
    void draw()
    {
        scene->needRerender(graph::UPDATE_SCENE);
        scene->render();
    }
    // Window point of the cube's centre plus an offset in pixels.
    static Vector2 at(int dx = 0, int dy = 0) { return Vector2(kSide / 2 + kCubeX + dx, kSide / 2 + kCubeY + dy); }
    drawtest::Pixel pixel(int dx = 0, int dy = 0) const
    {
        const Vector2 p = at(dx, dy);
        return target->pixel(static_cast<int>(p.x), static_cast<int>(p.y));
    }
    // Pixels of the cube's centre row that show a face colour.
    int cubeWidth() const
    {
        int width = 0;
        for (int dx = -kSide / 2 - kCubeX; dx < kSide / 2 - kCubeX; ++dx) {
            const drawtest::Pixel p = pixel(dx, 0);
            for (const Rgb& c : kFaces) {
                if (same(p, c)) {
                    ++width;
                    break;
                }
            }
        }
        return width;
    }

    std::unique_ptr<drawtest::Target> target;
    std::unique_ptr<Scene> scene;
    QImage normal[6];
    QImage highlighted[6];
};

TEST_F(ViewBoxGl, NothingIsDrawnOrPickedBeforeTheFaceImages)
{
    draw();
    const drawtest::Pixel without = pixel();
    for (const Rgb& c : kFaces) {
        EXPECT_FALSE(same(without, c));
    }
    EXPECT_EQ(scene->pointPickViewBox(at()), 0) << "an undrawn cube takes no clicks";
    EXPECT_EQ(scene->pendingUpdate(), graph::UPDATE_NONE);

    scene->updateViewBoxTexture(normal, highlighted);
    draw();
    EXPECT_TRUE(isColour(pixel(), kFaces[4]));
    EXPECT_EQ(scene->pointPickViewBox(at()), graph::VIEW_FRONT);

    // Hidden, it is neither drawn nor picked.
    scene->setViewBoxVisible(false);
    EXPECT_EQ(scene->pointPickViewBox(at()), 0);
    draw();
    EXPECT_EQ(pixel(), without);
}

TEST_F(ViewBoxGl, EachStandardViewShowsAndPicksItsOwnFace)
{
    scene->updateViewBoxTexture(normal, highlighted);
    for (int view = graph::VIEW_TOP; view <= graph::VIEW_RIGHT; ++view) {
        SCOPED_TRACE(testing::Message() << "view " << view);
        scene->setView(static_cast<graph::ViewMode>(view));
        draw();
        EXPECT_TRUE(isColour(pixel(), kFaces[kFaceOfView[view]]));
        EXPECT_TRUE(isColour(pixel(20, -20), kFaces[kFaceOfView[view]]));
        EXPECT_EQ(scene->pointPickViewBox(at(20, -20)), view);
        EXPECT_EQ(ViewBox::faceView(kFaceOfView[view]), view);
    }
}

TEST_F(ViewBoxGl, ZoomKeepsThePixelSizeAndATurnTurnsTheCube)
{
    scene->updateViewBoxTexture(normal, highlighted);
    draw();
    const int width = cubeWidth();
    EXPECT_NEAR(width, 76, 2) << "twice the half edge of 38 pixels";

    scene->setScale(3.0f, Vector3(0, 0, 0));
    draw();
    EXPECT_EQ(cubeWidth(), width);
    scene->setViewBoxSize(20.0f);
    draw();
    EXPECT_NEAR(cubeWidth(), 40, 2);
    scene->setViewBoxSize(38.0f);

    // A turn of 30 degrees about Z shows two faces side by side, on the
    // sides where the scene shows its own -X and -Y.
    scene->rotate(Vector3(0, 0, 30), Vector3(0, 0, 0), graph::ROTATE_SPACE_SCENE);
    draw();
    const float c = std::cos(30.0f * 3.14159265f / 180.0f), s = std::sin(30.0f * 3.14159265f / 180.0f);
    EXPECT_NEAR(cubeWidth(), 76 * (c + s), 3);
    const float originX = scene->sceneToViewport(Vector3(0, 0, 0)).x;
    const bool minusXLeft = scene->sceneToViewport(Vector3(-50, 0, 0)).x < originX;
    const int far = static_cast<int>(38 * (c + s)) - 4;
    const drawtest::Pixel left = pixel(-far, 0);
    const drawtest::Pixel right = pixel(far, 0);
    EXPECT_TRUE(isColour(minusXLeft ? left : right, kFaces[0]));
    EXPECT_TRUE(isColour(minusXLeft ? right : left, kFaces[4]));
}

TEST_F(ViewBoxGl, HoverHighlightsAndAsksOneRedrawPerChange)
{
    scene->updateViewBoxTexture(normal, highlighted);
    scene->setView(graph::VIEW_TOP);
    draw();
    EXPECT_TRUE(isColour(pixel(), kFaces[2]));

    EXPECT_EQ(scene->pointPickViewBox(at()), graph::VIEW_TOP);
    EXPECT_EQ(scene->pendingUpdate(), graph::UPDATE_VIEW_BOX);
    draw();
    EXPECT_TRUE(isColour(pixel(), kHighlights[2]));
    EXPECT_TRUE(isColour(pixel(-20, 10), kHighlights[2]));

    // Within the face: no redraw.
    EXPECT_EQ(scene->pointPickViewBox(at(10, 5)), graph::VIEW_TOP);
    EXPECT_EQ(scene->pendingUpdate(), graph::UPDATE_NONE);

    // Off to empty space: one redraw and the highlight goes.
    EXPECT_EQ(scene->pointPickViewBox(at(-50, 0)), 0);
    EXPECT_EQ(scene->pendingUpdate(), graph::UPDATE_VIEW_BOX);
    EXPECT_EQ(scene->viewBox().hoveredView(), 0);
    draw();
    EXPECT_TRUE(isColour(pixel(), kFaces[2]));
    EXPECT_EQ(scene->pointPickViewBox(at(-55, 0)), 0);
    EXPECT_EQ(scene->pendingUpdate(), graph::UPDATE_NONE);
}

TEST_F(ViewBoxGl, AnEdgeGoesToTheFaceFirstInTheTable)
{
    // Turned by 45 degrees, the front edge of two faces lies on the cube's
    // centre column.
    scene->updateViewBoxTexture(normal, highlighted);
    scene->rotate(Vector3(0, 0, 45), Vector3(0, 0, 0), graph::ROTATE_SPACE_SCENE);
    draw();
    const int onLeft = scene->pointPickViewBox(at(-10, 0));
    const int onRight = scene->pointPickViewBox(at(10, 0));
    ASSERT_NE(onLeft, onRight);
    const int first = ViewBox::faceView(std::min(kFaceOfView[onLeft], kFaceOfView[onRight]));
    EXPECT_EQ(scene->pointPickViewBox(at()), first);

    // The same in the cube's own space, with rays along the diagonals
    // through each vertical edge.
    const float d = std::sqrt(0.5f);
    const struct {
        Vector3 origin, direction;
        int face;
    } rays[] = {
        {Vector3(-5, -5, 0.5f), Vector3(d, d, 0), 0},  // -X and -Y
        {Vector3(5, -5, 0.5f), Vector3(-d, d, 0), 1},  // +X and -Y
        {Vector3(-5, 5, -0.25f), Vector3(d, -d, 0), 0}, // -X and +Y
        {Vector3(5, 5, 0), Vector3(-d, -d, 0), 1},      // +X and +Y
        {Vector3(0.3f, -5, 5), Vector3(0, d, -d), 2},   // +Z and -Y
        {Vector3(0, 0, 5), Vector3(0, 0, -1), 2},
        {Vector3(3, 3, 3), Vector3(0, 0, 1), -1},
    };
    for (const auto& r : rays) {
        EXPECT_EQ(ViewBox::pickFace(zrmesh::Ray(r.origin, r.direction)), r.face)
            << "ray from " << r.origin.x << ", " << r.origin.y << ", " << r.origin.z;
    }
}

TEST_F(ViewBoxGl, FaceImagesOfAnyFormatShowTheirColour)
{
    // Images that are not 24-bit RGB are converted, never read past their end.
    const Rgb greys[6] = {{10, 10, 10}, {50, 50, 50}, {90, 90, 90}, {130, 130, 130}, {170, 170, 170}, {210, 210, 210}};
    QImage rgb[6], grey[6], argb[6];
    fill(rgb, greys, QImage::Format_RGB888);
    fill(grey, greys, QImage::Format_Grayscale8);
    fill(argb, kHighlights, QImage::Format_ARGB32);
    scene->updateViewBoxTexture(rgb, highlighted);
    draw();
    const drawtest::Pixel expected = pixel();
    EXPECT_TRUE(isColour(expected, greys[4]));
    scene->updateViewBoxTexture(grey, argb);
    draw();
    EXPECT_EQ(pixel(), expected);
    scene->pointPickViewBox(at());
    draw();
    EXPECT_TRUE(isColour(pixel(), kHighlights[4]));

    // New images replace the old ones in the same textures.
    scene->updateViewBoxTexture(normal, highlighted);
    scene->pointPickViewBox(at(-60, 0));
    draw();
    EXPECT_TRUE(isColour(pixel(), kFaces[4]));
}

} // namespace
