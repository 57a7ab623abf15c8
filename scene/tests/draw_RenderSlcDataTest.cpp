// GLEW must come before any Qt OpenGL header.
#include <GL/glew.h>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GlContext.h"
#include "SlcFixtures.h"
#include "draw_Target.h"
#include "graph/RenderSlcData.h"

using graph::RenderSlcData;
using testslc::square;
using testslc::stack;

namespace {

using drawtest::drawnTriangles;

// Contour indices per group, in stored order.
std::vector<std::vector<int>> groupsOf(const graph::LayerPolygonSet& set)
{
    std::vector<std::vector<int>> out;
    for (const graph::LayerPolygon& group : set.polygons) {
        out.emplace_back();
        for (const graph::PolygonBox& entry : group.polygons) {
            out.back().push_back(entry.index);
        }
    }
    return out;
}

class RenderSlcDataGl : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(makeGlContextCurrent()) << "needs an X display: run under xvfb-run -a";
        static const bool loaded = glewInit() == GLEW_OK;
        ASSERT_TRUE(loaded);
        glGetError();
    }
    void TearDown() override
    {
        testing::internal::CaptureStdout();
        renderers.clear();
        testing::internal::GetCapturedStdout();
    }
    RenderSlcData& make(const std::shared_ptr<zrmesh::slc_data_t>& data)
    {
        renderers.push_back(std::make_unique<RenderSlcData>(data));
        return *renderers.back();
    }

    std::vector<std::unique_ptr<RenderSlcData>> renderers;
};

// Straight down onto z = 0 over x and y from -8 to 8, or from the front
// (looking along +y) over x from -8 to 8 and z from -8 to 8; white, unlit.
void lookAt(bool fromAbove)
{
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-8, 8, -8, 8, -20, 20);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    if (!fromAbove) {
        glRotatef(-90.0f, 1, 0, 0);
    }
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glColor4f(1, 1, 1, 1);
}

bool lit(const drawtest::Pixel& p)
{
    return p[0] > 128;
}

} // namespace

TEST_F(RenderSlcDataGl, ContoursGroupIntoOutlinesWithTheirHoles)
{
    const zrmesh::slc_contour_t dot = {{1, 1}};
    const struct {
        const char* name;
        zrmesh::slc_layer_t layer;
        std::vector<std::vector<int>> groups;
    } cases[] = {
        {"empty layer", {}, {}},
        {"two outlines", {square(0, 0, 2, 2), square(5, 0, 7, 2)}, {{0}, {1}}},
        {"square with a hole", {square(0, 0, 10, 10), square(2, 2, 8, 8, true)}, {{0, 1}}},
        {"hole listed first", {square(2, 2, 8, 8, true), square(0, 0, 10, 10)}, {{1, 0}}},
        {"island in the hole", {square(0, 0, 10, 10), square(2, 2, 8, 8, true), square(4, 4, 6, 6)}, {{0, 1}, {2}}},
        {"one point", {dot}, {{0}}},
        {"contour without points", {{}, square(0, 0, 2, 2), {}}, {{1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RenderSlcData& r = make(stack(c.layer, 1));
        ASSERT_EQ(r.layerPolygons().size(), 1u);
        const graph::LayerPolygonSet& set = r.layerPolygons()[0];
        EXPECT_EQ(groupsOf(set), c.groups);
        if (c.groups.empty()) {
            EXPECT_TRUE(set.box.isEmpty());
            EXPECT_EQ(set.box.minX, graph::FLOAT_MAX);
            EXPECT_EQ(set.box.maxY, graph::FLOAT_MIN);
        } else {
            EXPECT_FALSE(set.box.isEmpty());
        }
    }
    // Group boxes merge their contours; the layer box merges the groups.
    RenderSlcData& r = make(stack({square(0, 0, 2, 2), square(5, -1, 7, 2)}, 1));
    const graph::LayerPolygonSet& set = r.layerPolygons()[0];
    EXPECT_EQ(set.polygons[1].box.minY, -1.0f);
    EXPECT_EQ(set.box.minX, 0.0f);
    EXPECT_EQ(set.box.maxX, 7.0f);
    EXPECT_EQ(set.box.minY, -1.0f);
}

TEST_F(RenderSlcDataGl, BoxSpansAllPointsAndLayers)
{
    auto data = stack({square(-3, -1, 4, 2)}, 10, 0.1f, 0.1f);
    data->layers[4].push_back(square(10, 10, 12, 13));
    RenderSlcData& r = make(data);
    EXPECT_EQ(r.aabb().min, zrmesh::Vector3(-3, -1, 0.1f));
    EXPECT_FLOAT_EQ(r.aabb().max.x, 12.0f);
    EXPECT_FLOAT_EQ(r.aabb().max.y, 13.0f);
    EXPECT_FLOAT_EQ(r.aabb().max.z, 1.1f);
    EXPECT_EQ(r.data(), data);
}

// A square layer draws two triangles per face and a wall strip of ten; a
// contour without points adds nothing and breaks nothing.
TEST_F(RenderSlcDataGl, FacesAndWallsPerContour)
{
    const struct {
        const char* name;
        zrmesh::slc_layer_t layer;
        int triangles;
    } cases[] = {
        {"empty layer", {}, 0},
        {"one point: a wall strip only", {{{1, 1}}}, 2},
        {"square", {square(0, 0, 2, 2)}, 2 + 2 + 10},
        {"square and contours without points", {{}, square(0, 0, 2, 2), {}}, 2 + 2 + 10},
        {"only contours without points", {{}, {}}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RenderSlcData& r = make(stack(c.layer, 1));
        ASSERT_EQ(r.displayLists().size(), 1u);
        EXPECT_EQ(drawnTriangles([&] { r.render(); }), c.triangles);
    }
}

// Outlines that cross still get their faces.
TEST_F(RenderSlcDataGl, CrossingOutlinesKeepTheirFaces)
{
    RenderSlcData& r = make(stack({square(0, 0, 4, 4), square(2, 2, 6, 6)}, 1));
    EXPECT_GT(drawnTriangles([&] { r.render(); }), 20) << "more than the two wall strips";
}

TEST_F(RenderSlcDataGl, LayersShareAListUpToTwentyThousandValues)
{
    // 101 points give 300 values a layer: the list is closed once it holds
    // more than 20000, before the layer that follows.
    const zrmesh::slc_contour_t ring = testslc::circle(0, 0, 5, 100);
    ASSERT_EQ(ring.size(), 101u);
    const struct {
        int layers;
        size_t lists;
    } cases[] = {{3, 1}, {67, 1}, {68, 2}, {135, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.layers);
        RenderSlcData& r = make(stack({ring}, c.layers));
        EXPECT_EQ(r.displayLists().size(), c.lists);
        // Every layer is drawn, whichever list holds it: 98 face triangles
        // each side and a strip of 2 x 102 vertices.
        EXPECT_EQ(drawnTriangles([&] { r.render(); }), c.layers * (98 * 2 + 202));
    }
}

TEST_F(RenderSlcDataGl, StackWithAHoleCoversItsPixelsFromAboveAndFromTheSide)
{
    // 8 x 8 mm with a 4 x 4 mm hole, 10 layers of 0.4 mm from z = 0: 4 px a mm.
    RenderSlcData& r = make(stack({square(-4, -4, 4, 4), square(-2, -2, 2, 2, true)}, 10, 0.0f, 0.4f));
    drawtest::Target target(64, 64);
    // Pixel i covers -8 + i / 4 to -8 + (i + 1) / 4 mm; within a pixel of an
    // edge either answer is right.
    auto expectCovered = [&](auto inside) {
        int wrong = 0;
        for (int y = 0; y < 64; ++y) {
            for (int x = 0; x < 64; ++x) {
                const float mx = -8.0f + (float(x) + 0.5f) / 4.0f, my = -8.0f + (float(y) + 0.5f) / 4.0f;
                const int want = inside(mx, my);
                if (want >= 0 && lit(target.pixel(x, y)) != (want == 1)) {
                    ++wrong;
                }
            }
        }
        return wrong;
    };
    // 1 inside, 0 outside, -1 within a pixel (0.25 mm) of an edge.
    auto band = [](float v, float lo, float hi) {
        if (v > lo + 0.25f && v < hi - 0.25f) {
            return 1;
        }
        if (v < lo - 0.25f || v > hi + 0.25f) {
            return 0;
        }
        return -1;
    };
    target.clear(graph::Color(0, 0, 0, 1));
    lookAt(true);
    r.render();
    EXPECT_EQ(expectCovered([&](float x, float y) {
                  const int outer = std::min(band(x, -4, 4), band(y, -4, 4));
                  const int hole = std::min(band(x, -2, 2), band(y, -2, 2));
                  if (outer < 0 || hole < 0) {
                      return -1;
                  }
                  return outer == 1 && hole == 0 ? 1 : 0;
              }),
              0);
    EXPECT_FALSE(lit(target.pixel(32, 32))) << "the hole stays open";

    target.clear(graph::Color(0, 0, 0, 1));
    lookAt(false);
    r.render();
    // Seen from the front the walls hide the hole: x from -4 to 4, z from 0 to 4.
    EXPECT_EQ(expectCovered([&](float x, float z) {
                  const int a = band(x, -4, 4), b = band(z, 0, 4);
                  return a < 0 || b < 0 ? -1 : std::min(a, b);
              }),
              0);
    glLoadIdentity();
}

