#include <GL/glew.h>

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "GlContext.h"
#include "SvgxFiles.h"
#include "draw_Target.h"
#include "graph/ColorManager.h"
#include "graph/Singleton.h"
#include "graph/SvgModel.h"

using graph::Color;

namespace {

const Color kBlack(0, 0, 0, 1);
const Color kRed(1, 0, 0, 1);

// Layers of a 10 mm square with a 4 mm hole, 1 mm high each.
void fill(graph::SvgModel& model, size_t layers)
{
    graph::svg_file_t file;
    file.layerHeight = 1.0f;
    for (size_t i = 0; i < layers; ++i) {
        graph::svg_layer_t layer;
        graph::svg_part_t part;
        for (const auto& contour : {svgxtest::square(0, 0, 5), svgxtest::square(0, 0, 2)}) {
            for (const auto& p : contour) {
                part.points.push_back({p.first, p.second});
            }
            part.contourEnds.push_back(int(part.points.size()));
        }
        layer.parts.push_back(part);
        file.layers.push_back(layer);
    }
    model.initialize("layers.svgx", file, nullptr, nullptr);
}

class SvgModelGl : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(makeGlContextCurrent()) << "needs an X display: run under xvfb-run -a";
        graph::Singleton<graph::ColorManager>::instance()->setGcodeModelColor(graph::EXTRUDER_SECOND, kRed);
    }
    // 10 px per mm; from the top (x right, y up) or from the front (x right, z up).
    void draw(drawtest::Target& target, graph::SvgModel& model, bool front, float bottom, float top)
    {
        target.clear(kBlack);
        drawtest::setAmbientOnlyLight();
        glEnable(GL_LIGHTING);
        glMatrixMode(GL_PROJECTION);
        glOrtho(-10, 10, bottom, top, -50, 50);
        glMatrixMode(GL_MODELVIEW);
        if (front) {
            glRotatef(-90, 1, 0, 0);
        }
        model.render();
        glDisable(GL_LIGHTING);
        ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
    static bool red(const drawtest::Pixel& p) { return p[0] > 128 && p[1] < 64; }
};

} // namespace

TEST_F(SvgModelGl, TopFaceWithItsHoleOpen)
{
    graph::SvgModel model;
    fill(model, 1);
    drawtest::Target target(200, 200);
    draw(target, model, false, -10, 10);
    EXPECT_TRUE(drawtest::pixelNear(target.pixel(135, 100), kRed)) << "x 3.5 mm, in the ring";
    EXPECT_TRUE(drawtest::pixelNear(target.pixel(100, 60), kRed)) << "y -4 mm, in the ring";
    EXPECT_TRUE(drawtest::pixelNear(target.pixel(100, 100), kBlack)) << "the hole";
    EXPECT_TRUE(drawtest::pixelNear(target.pixel(115, 85), kBlack)) << "the hole";
    EXPECT_TRUE(drawtest::pixelNear(target.pixel(170, 100), kBlack)) << "outside";
}

// Seen from the front, layer 0 spans z -1 .. 0: its top at 0, its sides
// down one layer height.
TEST_F(SvgModelGl, LayerZeroHangsBelowItsTop)
{
    graph::SvgModel model;
    fill(model, 1);
    drawtest::Target target(200, 40);
    draw(target, model, true, -2, 2);
    const auto rowRed = [&](int row) { return red(target.pixel(100, row)) && red(target.pixel(60, row)); };
    EXPECT_TRUE(rowRed(11)) << "z -0.85";
    EXPECT_TRUE(rowRed(18)) << "z -0.15";
    EXPECT_FALSE(red(target.pixel(100, 22))) << "z 0.25: above the top";
    EXPECT_FALSE(red(target.pixel(100, 7))) << "z -1.25: below the sides";
    EXPECT_FALSE(red(target.pixel(160, 15))) << "x 6: beside the part";
}

TEST_F(SvgModelGl, VisibleRange)
{
    graph::SvgModel model;
    fill(model, 10);
    drawtest::Target target(200, 140);
    // z -2 .. 12; layer i spans i - 1 .. i.
    const auto redAt = [&](float z) { return red(target.pixel(140, int((z + 2) * 10))); };

    draw(target, model, true, -2, 12);
    EXPECT_TRUE(redAt(-0.5f));
    EXPECT_TRUE(redAt(8.5f));
    EXPECT_FALSE(redAt(9.5f));

    model.setLowerLayer(5);
    model.setUpperLayer(5);
    draw(target, model, true, -2, 12);
    for (float z = -0.5f; z < 9; z += 1) {
        EXPECT_FALSE(redAt(z)) << z;
    }

    model.setLowerLayer(3);
    model.setUpperLayer(6);
    draw(target, model, true, -2, 12);
    EXPECT_FALSE(redAt(1.5f));
    EXPECT_TRUE(redAt(2.5f));
    EXPECT_TRUE(redAt(4.5f));
    EXPECT_FALSE(redAt(5.5f));

    // "All layers" stores the largest size: draw what exists, and return.
    model.setLowerLayer(0);
    model.setUpperLayer(SIZE_MAX);
    draw(target, model, true, -2, 12);
    EXPECT_TRUE(redAt(-0.5f));
    EXPECT_TRUE(redAt(8.5f));
    EXPECT_FALSE(redAt(9.5f));

    // A new vague layer rebuilds the lists at the next draw.
    model.setVagueLayer(2);
    draw(target, model, true, -2, 12);
    EXPECT_TRUE(redAt(4.5f));
}
