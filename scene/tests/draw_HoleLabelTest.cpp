// GLEW must come before any Qt OpenGL header.
#include <GL/glew.h>

#include <memory>

#include <gtest/gtest.h>

#include "FontApp.h"
#include "TestModels.h"
#include "draw_Target.h"
#include "graph/ColorManager.h"
#include "graph/FontModel.h"
#include "graph/HoleStructure.h"
#include "graph/Scene.h"
#include "graph/Singleton.h"

using drawtest::pixelNear;
using graph::Color;
using graph::HoleParam;
using graph::HoleStructure;
using zrmesh::Vector3;

namespace {

// Opaque black both clears the target and serves as the expected colour wherever nothing may be
// drawn.
const Color kBackground(0.0f, 0.0f, 0.0f, 1.0f);
const Color kWhite(1.0f, 1.0f, 1.0f, 1.0f);

// Holes and labels read the one scene's edit mode and highlight type.
class HoleLabelGl : public testing::Test {
protected:
    // The shaders come first, then the scene, then the target, and the matrices are set last.
    // glOrtho multiplies the current projection instead of replacing it, so the view is as given
    // only while that matrix is still identity.
    void SetUp() override
    {
        ASSERT_TRUE(drawtest::initShaders()) << "needs an X display: run under xvfb-run -a";
        // Whatever is printed while the scene is fetched or first made is captured and dropped,
        // which keeps it out of the test log.
        testing::internal::CaptureStdout();
        scene = graph::Singleton<graph::Scene>::instance();
        testing::internal::GetCapturedStdout();
        target = std::make_unique<drawtest::Target>(64, 64);
        target->clear(kBackground);
        drawtest::setAmbientOnlyLight();
        glMatrixMode(GL_PROJECTION);
        // Four units over 64 pixels make 16 pixels per unit, with the origin at pixel 32. Depth
        // reaches 20 to either side, so the shapes placed at z = 5 are inside it.
        glOrtho(-2, 2, -2, 2, -20, 20);
        glMatrixMode(GL_MODELVIEW);
    }
    void TearDown() override
    {
        target.reset();
        // The scene outlives the test, so the mode and highlight type changed by the tests are put
        // back for the next one.
        scene->setRenderMode(graph::RENDER_MODE_MODEL, true);
        scene->setHighlightType(graph::HIGHLIGHT_ALL);
    }
    static const graph::ColorManager& colours() { return *graph::Singleton<graph::ColorManager>::instance(); }

    // Pixels of the colour, and whether every drawn pixel has it.
    std::pair<int, bool> count(const Color& c) const
    {
        int n = 0;
        // The wanted colour is matched with a tolerance of 3 but the background exactly, so even a
        // faint trace of another colour clears this flag. A blank target gives {0, true}, so a
        // caller has to look at the number as well.
        bool only = true;
        for (int y = 0; y < target->height(); ++y) {
            for (int x = 0; x < target->width(); ++x) {
                const drawtest::Pixel p = target->pixel(x, y);
                if (pixelNear(p, c, 3)) {
                    ++n;
                } else if (!pixelNear(p, kBackground, 0)) {
                    only = false;
                }
            }
        }
        return {n, only};
    }

    graph::Scene* scene = nullptr;
    std::unique_ptr<drawtest::Target> target;
};

} // namespace

// Asks holeColor for the colour without drawing. The rows show the order of choice: in hole mode,
// outside the translucent pass, the hole's own status decides. Otherwise the colour comes from the
// parent model's slot and status, or is white with no parent. With only models highlighted, a
// picked parent gives its plain colour.
TEST_F(HoleLabelGl, HoleColourByPassModeAndState)
{
    const graph::ColorManager& c = colours();
    const int H = graph::RENDER_STATUS_HOVERED, P = graph::RENDER_STATUS_PICKED;
    // The hole and model columns hold status bits that can be combined, so H | P is hovered and
    // picked at once. The parent column says whether the hole is attached to the model at all.
    const struct {
        const char* name;
        graph::ModelRenderMode pass;
        graph::RenderMode mode;
        graph::HighlightType highlight;
        int hole;
        bool parent;
        int model;
        Color expected;
    } cases[] = {
        {"hole mode, plain", graph::MODEL_RENDER_NORMAL, graph::RENDER_MODE_HOLE, graph::HIGHLIGHT_ALL, 0, true, 0,
         c.supportColor},
        {"hole mode, hovered", graph::MODEL_RENDER_NORMAL, graph::RENDER_MODE_HOLE, graph::HIGHLIGHT_ALL, H, true, 0,
         c.supportHoverColor},
        {"hole mode, picked", graph::MODEL_RENDER_PREVIEW, graph::RENDER_MODE_HOLE, graph::HIGHLIGHT_ALL, P, false, 0,
         c.pickedSupportColor},
        {"hole mode, both", graph::MODEL_RENDER_NORMAL, graph::RENDER_MODE_HOLE, graph::HIGHLIGHT_ALL, H | P, true,
         0, c.pickedSupportHoverColor},
        {"translucent pass ignores the hole mode", graph::MODEL_RENDER_TRANSLUCENT, graph::RENDER_MODE_HOLE,
         graph::HIGHLIGHT_ALL, P, false, 0, kWhite},
        {"no model outside hole mode is white", graph::MODEL_RENDER_NORMAL, graph::RENDER_MODE_MODEL,
         graph::HIGHLIGHT_ALL, P, false, 0, kWhite},
        {"the model's slot colour", graph::MODEL_RENDER_NORMAL, graph::RENDER_MODE_MODEL, graph::HIGHLIGHT_ALL, 0,
         true, 0, c.getModelColor(graph::EXTRUDER_FIRST)},
        {"picked model, all highlighted", graph::MODEL_RENDER_NORMAL, graph::RENDER_MODE_SUPPORT,
         graph::HIGHLIGHT_ALL, 0, true, P, c.getPickedModelColor(graph::EXTRUDER_FIRST)},
        {"hovered model, holes highlighted", graph::MODEL_RENDER_NORMAL, graph::RENDER_MODE_MODEL,
         graph::HIGHLIGHT_HOLE, 0, true, H, c.getModelHoverColor(graph::EXTRUDER_FIRST)},
        {"picked and hovered model", graph::MODEL_RENDER_TRANSLUCENT, graph::RENDER_MODE_HOLE, graph::HIGHLIGHT_ALL,
         0, true, H | P, c.getPickedModelHoverColor(graph::EXTRUDER_FIRST)},
        {"models only highlighted: plain colour", graph::MODEL_RENDER_NORMAL, graph::RENDER_MODE_MODEL,
         graph::HIGHLIGHT_MODEL, 0, true, P, c.getModelColor(graph::EXTRUDER_FIRST)},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        scene->setRenderMode(k.mode, true);
        scene->setHighlightType(k.highlight);
        // Model and hole are made anew for each row, so no status or parent carries over from the
        // row before.
        auto model = std::make_shared<testmodel::BoxModel>(Vector3(), Vector3(1, 1, 1));
        model->setExtruder(graph::EXTRUDER_FIRST);
        model->resetStatus(k.model);
        HoleStructure hole;
        hole.resetStatus(k.hole);
        if (k.parent) {
            hole.setParentModel(model);
        }
        const Color got = hole.holeColor(k.pass);
        // The colour never passes through a framebuffer here, so no rounding has to be allowed for
        // and the parts are compared exactly.
        EXPECT_EQ(got.r, k.expected.r);
        EXPECT_EQ(got.g, k.expected.g);
        EXPECT_EQ(got.b, k.expected.b);
        EXPECT_EQ(got.a, k.expected.a);
    }
}

TEST_F(HoleLabelGl, HoleIsDrawnInTheColourOfItsModeAndOnlyWhenVisible)
{
    HoleParam prism;
    prism.shape = HoleParam::CUBE;
    prism.size = 1.0f;
    prism.depth = 1.0f;
    HoleStructure hole(Vector3(0, 0, 5), Vector3(0, 0, 1), prism);
    const struct {
        graph::RenderMode mode;
        bool visible;
        Color expected;
    } cases[] = {
        {graph::RENDER_MODE_MODEL, true, kWhite},
        {graph::RENDER_MODE_HOLE, true, colours().supportColor},
        {graph::RENDER_MODE_HOLE, false, kBackground},
    };
    for (const auto& k : cases) {
        scene->setRenderMode(k.mode, true);
        // One hole serves all rows, so each row sets its visibility explicitly.
        k.visible ? hole.show() : hole.hide();
        target->clear(kBackground);
        hole.render(graph::MODEL_RENDER_NORMAL, zrmesh::AABB::invalid, graph::FLOAT_MAX, graph::FLOAT_MIN);
        // The prism covers the middle quarter of the view.
        EXPECT_TRUE(pixelNear(target->pixel(32, 32), k.expected, 3));
        // Pixel 4 lies near -1.7 on both axes, well outside the prism, so this fails if the hole
        // floods the view.
        EXPECT_TRUE(pixelNear(target->pixel(4, 4), kBackground, 0));
    }
    // The last row left the hole hidden and the scene in hole mode. Showing it again lets the
    // image pass prove that it uses the second slot's colour whatever the mode.
    hole.show();
    target->clear(kBackground);
    hole.renderForImage();
    EXPECT_TRUE(pixelNear(target->pixel(32, 32), colours().getModelColor(graph::EXTRUDER_SECOND), 3));
}

TEST_F(HoleLabelGl, LabelIsDrawnInTheColourOfItsModeAndState)
{
    // Qt needs a GUI application object before fonts can be used, so this has to precede giving
    // the label its text.
    ASSERT_TRUE(ensureFontApp());
    graph::FontModel label(scene);
    graph::FontModelParam p;
    p.text = QStringLiteral("HH");
    p.size = 1.5f;
    p.height = 1.5f;
    p.depth = 0.5f;
    label.setParam(p);
    // Clear of the platform, whose facets the shader colours apart.
    label.setPosition(Vector3(1, -1, 5), Vector3(0, 0, 1), nullptr);
    // The first row is picked yet expects the plain slot colour: a label's status counts in label
    // mode only.
    const struct {
        graph::RenderMode mode;
        int status;
        Color expected;
    } cases[] = {
        {graph::RENDER_MODE_MODEL, graph::RENDER_STATUS_PICKED, colours().getModelColor(graph::EXTRUDER_FIRST)},
        {graph::RENDER_MODE_LABEL, 0, colours().supportColor},
        {graph::RENDER_MODE_LABEL, graph::RENDER_STATUS_HOVERED, colours().supportHoverColor},
        {graph::RENDER_MODE_LABEL, graph::RENDER_STATUS_PICKED, colours().pickedSupportColor},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.mode);
        scene->setRenderMode(k.mode, true);
        label.resetStatus(k.status);
        target->clear(kBackground);
        label.render(1.0f);
        const auto drawn = count(k.expected);
        // Without a minimum number of pixels, a label that drew nothing would pass the next check,
        // as count reports true for a blank target.
        EXPECT_GT(drawn.first, 20);
        EXPECT_TRUE(drawn.second) << "every drawn pixel has the label's colour";
    }
}
