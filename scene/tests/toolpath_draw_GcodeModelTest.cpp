#include <GL/glew.h>

#include <vector>

#include <gtest/gtest.h>

#include "GlContext.h"
#include "draw_Target.h"
#include "graph/ColorManager.h"
#include "graph/GcodeModel.h"
#include "graph/Singleton.h"
#include "ToolpathFiles.h"

using graph::Color;
using toolpathtest::move;


// A tube seen from above covers its bead width: 1.2026 mm at 10 px/mm.
TEST(GcodeModelGl, TubeFromAboveCoversItsWidth)
{
    ASSERT_TRUE(makeGlContextCurrent()) << "needs an X display: run under xvfb-run -a";
    const Color red(1, 0, 0, 1);
    graph::Singleton<graph::ColorManager>::instance()->setGcodeModelColor(graph::EXTRUDER_SECOND, red);

    // Two layers so the commands are used as given.
    std::vector<graph::LayerCommand> layers(2);
    layers[0].paths.push_back(graph::PathCommand{0.2f, {move(0, 0, 0.2f, 0), move(10, 0, 0.2f, 1)}});
    layers[1].paths.push_back(graph::PathCommand{0.2f, {move(10, 0, 0.2f, 1), move(10, 0, 0.2f, 1)}});
    graph::GcodeModel model("tube.gcode");
    ASSERT_EQ(model.setCommands(layers, true, 0, 0, 0), 0);

    drawtest::Target target(200, 100);
    target.clear(Color(0, 0, 0, 1));
    drawtest::setAmbientOnlyLight();
    glMatrixMode(GL_PROJECTION);
    glOrtho(-5, 15, -5, 5, -10, 10); // 10 px per mm, looking down z
    glMatrixMode(GL_MODELVIEW);
    model.render();
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    auto covered = [&target](int x) {
        int n = 0;
        for (int y = 0; y < target.height(); ++y) {
            n += target.pixel(x, y)[0] > 128 ? 1 : 0;
        }
        return n;
    };
    EXPECT_NEAR(covered(100), 12, 1); // x = 5 mm
    EXPECT_TRUE(drawtest::pixelNear(target.pixel(100, 50), red));
    // 0.2 mm beyond each end, nothing further.
    EXPECT_NEAR(covered(49), 12, 1);  // x = -0.1 mm
    EXPECT_EQ(covered(46), 0);        // x = -0.4 mm
    EXPECT_NEAR(covered(151), 12, 1); // x = 10.1 mm
    EXPECT_EQ(covered(154), 0);       // x = 10.4 mm

    // No layer drawn: nothing.
    target.clear(Color(0, 0, 0, 1));
    model.setCurrentLayer(0);
    model.render();
    EXPECT_EQ(covered(100), 0);
}
