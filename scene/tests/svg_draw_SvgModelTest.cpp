#include <GL/glew.h>

#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GlContext.h"
#include "SvgxFiles.h"
#include "draw_Target.h"
#include "graph/ColorManager.h"
#include "graph/Singleton.h"
#include "graph/SupportBatch.h"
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

namespace {

// A stack of twelve layers, 1 mm high, of two parts: a square with a hole
// narrowing upwards, and beside it an octagon widening upwards (its rim
// hangs over the layers below it). Their corners stand too far out for any
// level to leave one out.
graph::svg_file_t twoTowers()
{
    graph::svg_file_t file;
    file.layerHeight = 1.0f;
    for (int i = 0; i < 12; ++i) {
        graph::svg_layer_t layer;
        graph::svg_part_t square;
        for (const auto& contour :
             {svgxtest::square(-7, 0, 5.0f - 0.3f * float(i)), svgxtest::square(-7, 0, 1.0f + 0.1f * float(i))}) {
            for (const auto& p : contour) {
                square.points.push_back({p.first, p.second});
            }
            square.contourEnds.push_back(int(square.points.size()));
        }
        graph::svg_part_t octagon;
        const float r = 3.0f + 0.25f * float(i);
        for (int k = 0; k < 8; ++k) {
            const double a = 2 * M_PI * k / 8;
            octagon.points.push_back({float(6 + r * std::cos(a)), float(r * std::sin(a))});
        }
        octagon.contourEnds.push_back(8);
        layer.parts = {square, octagon};
        file.layers.push_back(layer);
    }
    return file;
}

// Every layer drawn whole in its own coordinates, as a preview that leaves
// nothing out would draw them.
void drawEveryLayerWhole(const graph::SvgModel& model)
{
    drawtest::setMaterial(kRed);
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    glEnableClientState(GL_VERTEX_ARRAY);
    for (size_t i = model.getLowerLayer(); i < std::min(model.getUpperLayer(), model.getLayerCount()); ++i) {
        glPushMatrix();
        glTranslatef(0.0f, 0.0f, float(i) * model.getLayerHeight());
        model.render(i);
        glPopMatrix();
    }
    glPopClientAttrib();
}

std::vector<drawtest::Pixel> pixels(const drawtest::Target& target)
{
    std::vector<drawtest::Pixel> out;
    for (int y = 0; y < target.height(); ++y) {
        for (int x = 0; x < target.width(); ++x) {
            out.push_back(target.pixel(x, y));
        }
    }
    return out;
}

struct Eye {
    const char* name;
    bool ortho;
    float x, y, z; // perspective: the eye; orthographic: where it looks from
};

class SvgModelViews : public SvgModelGl {
protected:
    void SetUp() override
    {
        SvgModelGl::SetUp();
        static const bool loaded = glewInit() == GLEW_OK;
        ASSERT_TRUE(loaded);
        glGetError();
        saved = graph::vboSupported;
    }
    void TearDown() override { graph::vboSupported = saved; }

    // The stack seen from the eye, looking at its middle; `half` is the
    // orthographic view's half height in millimetres. Lit, faces turned
    // differently show in different shades, as in the scene (light from
    // over the eye's right shoulder, both sides of a face lit).
    std::vector<drawtest::Pixel> look(const Eye& eye, const std::function<void()>& draw, float half = 14.0f,
                                      bool lit = false)
    {
        drawtest::Target target(160, 160);
        target.clear(kBlack);
        drawtest::setAmbientOnlyLight();
        if (lit) {
            const GLfloat ambient[4] = {0.2f, 0.2f, 0.2f, 1.0f};
            const GLfloat diffuse[4] = {0.8f, 0.8f, 0.8f, 1.0f};
            const GLfloat direction[4] = {0.4f, 0.5f, 0.77f, 0.0f};
            glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
            glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
            glLightfv(GL_LIGHT0, GL_POSITION, direction);
            glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);
            glEnable(GL_NORMALIZE);
            glShadeModel(GL_FLAT);
        }
        glEnable(GL_LIGHTING);
        glEnable(GL_DEPTH_TEST);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        if (eye.ortho) {
            glOrtho(-half, half, -half, half, 1, 200);
        } else {
            gluPerspective(45.0, 1.0, 1.0, 200.0);
        }
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        const float scale = eye.ortho ? 60.0f / std::sqrt(eye.x * eye.x + eye.y * eye.y + eye.z * eye.z) : 1.0f;
        const bool vertical = std::fabs(eye.x) < 1e-3f && std::fabs(eye.y) < 1e-3f;
        gluLookAt(eye.x * scale, eye.y * scale, 6 + eye.z * scale, 0, 0, 6, 0, vertical ? 1 : 0, vertical ? 0 : 1);
        draw();
        glDisable(GL_LIGHTING);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_NORMALIZE);
        glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_FALSE);
        glShadeModel(GL_SMOOTH);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        return pixels(target);
    }

    bool saved = false;
};

const Eye kEyes[] = {
    {"above, near", false, 14, -18, 22},     {"above, far", false, 30, -40, 45},
    {"below", false, 18, 14, -25},           {"beside, at mid height", false, 30, 5, 0},
    {"from straight above", true, 0, 0, 1},  {"orthographic, above", true, 1, -1, 1},
    {"orthographic, below", true, 1, 1, -1},
};

} // namespace

// Whichever way the eye looks, the preview shows what every layer drawn
// whole shows, over the whole stack and over part of it, with and without
// buffer objects: the tops it leaves out are hidden. Unlit, exactly the same
// pixels are covered; lit, the same faces show (the normals of the walls
// are kept in bytes, so a shade may differ by a step, and a pixel where a
// wall meets a top may go to either).
TEST_F(SvgModelViews, TheSameAsEveryLayerWhole)
{
    const auto apart = [](const drawtest::Pixel& a, const drawtest::Pixel& b) {
        for (int c = 0; c < 3; ++c) {
            if (std::abs(a[size_t(c)] - b[size_t(c)]) > 4) {
                return true;
            }
        }
        return false;
    };
    for (bool buffers : {true, false}) {
        graph::vboSupported = buffers;
        for (const auto& range : {std::pair<size_t, size_t>{0, 12}, {3, 9}, {5, 6}}) {
            graph::SvgModel model;
            graph::svg_file_t file = twoTowers();
            model.initialize("towers.svgx", file, nullptr, nullptr);
            model.setLowerLayer(range.first);
            model.setUpperLayer(range.second);
            for (const Eye& eye : kEyes) {
                SCOPED_TRACE(std::string(eye.name) + (buffers ? ", buffers" : ", client arrays") + ", layers " +
                             std::to_string(range.first) + ".." + std::to_string(range.second));
                const auto whole = look(eye, [&] { drawEveryLayerWhole(model); });
                const auto drawn = look(eye, [&] { model.render(); });
                EXPECT_EQ(whole, drawn);
                const auto wholeLit = look(eye, [&] { drawEveryLayerWhole(model); }, 14.0f, true);
                const auto drawnLit = look(eye, [&] { model.render(); }, 14.0f, true);
                size_t differ = 0;
                for (size_t i = 0; i < wholeLit.size(); ++i) {
                    differ += apart(wholeLit[i], drawnLit[i]) ? 1 : 0;
                }
                EXPECT_LE(differ, 40u) << "of " << wholeLit.size();
            }
        }
    }
}

// Seen from above a stack of equal layers shows one top: the covered ones
// are not drawn. From below every top may show and is drawn.
TEST_F(SvgModelViews, CoveredTopsAreNotDrawn)
{
    graph::SvgModel model;
    fill(model, 10);
    const auto count = [&](const Eye& eye) {
        int triangles = 0;
        look(eye, [&] { triangles = drawtest::drawnTriangles([&] { model.render(); }); });
        return triangles;
    };
    // A strip of five pairs around each of a layer's two contours.
    const int sides = 10 * 2 * 8;
    const int fromAbove = count({"above", false, 10, -10, 30});
    const int fromBelow = count({"below", false, 10, -10, -30});
    EXPECT_EQ(fromBelow - sides, 10 * 8) << "every layer's top, a square frame of eight triangles";
    EXPECT_EQ(fromAbove - sides, 8) << "the highest top only";
}

// A layer far smaller than a pixel is drawn from the coarse level, a
// close-up from every point; both cover what the fine drawing covers but
// along the outline.
TEST_F(SvgModelViews, LevelOfDetailFollowsThePixel)
{
    graph::svg_file_t file;
    file.layerHeight = 0.5f;
    for (int i = 0; i < 20; ++i) {
        graph::svg_layer_t layer;
        graph::svg_part_t disc;
        for (int k = 0; k < 3000; ++k) {
            const double a = 2 * M_PI * k / 3000;
            const float r = 8.0f + ((k % 2) ? 0.01f : -0.01f);
            disc.points.push_back({float(r * std::cos(a)), float(r * std::sin(a))});
        }
        disc.contourEnds.push_back(3000);
        layer.parts.push_back(disc);
        file.layers.push_back(layer);
    }
    graph::SvgModel model;
    model.initialize("disc.svgx", file, nullptr, nullptr);
    ASSERT_GT(model.levelCount(), 2u);

    struct Case {
        float half;       // orthographic half height, millimetres; 160 pixels high
        float tolerance;  // of the level drawn
    };
    // 0.5 mm pixels allow 0.25 mm; a pixel of 6 micrometres allows nothing.
    for (const Case& c : {Case{40.0f, 0.2f}, Case{0.5f, 0.0f}}) {
        SCOPED_TRACE(c.half);
        int triangles = 0;
        const Eye eye{"above", true, 1, -1, 1};
        const auto drawn = look(eye, [&] { triangles = drawtest::drawnTriangles([&] { model.render(); }); }, c.half);
        ASSERT_GE(model.drawnLevel(), 0);
        EXPECT_EQ(model.levelTolerance(size_t(model.drawnLevel())), c.tolerance);
        if (c.tolerance > 0.0f) {
            EXPECT_LT(triangles, 20 * 300) << "some dozens of points a layer, not 3000";
            const auto whole = look(eye, [&] { drawEveryLayerWhole(model); }, c.half);
            size_t differ = 0;
            size_t covered = 0;
            for (size_t i = 0; i < whole.size(); ++i) {
                differ += whole[i] != drawn[i] ? 1 : 0;
                covered += whole[i] != drawtest::Pixel{0, 0, 0, 255} ? 1 : 0;
            }
            // 16 mm across 0.5 mm pixels: about a hundred along the outline.
            EXPECT_GT(covered, 700u);
            EXPECT_LE(differ, 100u) << covered << " pixels covered";
        }
    }
}
