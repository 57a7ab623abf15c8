// Qt declares the OpenGL 2 entry points used here; GLEW stays out.
#include <algorithm>
#include <cmath>
#include <string>

#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QString>

#include <gtest/gtest.h>

#include <zrmesh/Matrix4.h>
#include <zrmesh/Vector3.h>

#include "GlContext.h"
#include "draw_Target.h"
#include "graph/ColorManager.h"
#include "graph/Scene.h"
#include "graph/ShaderManager.h"
#include "graph/Singleton.h"

using drawtest::pixelNear;
using graph::Color;
using graph::ShaderManager;
using zrmesh::Matrix4;
using zrmesh::Vector3;

namespace {

// Even, so the view's middle lies between columns 31 and 32. One column is 2/64 of clip space
// wide.
constexpr int kSize = 64;
// Alpha 0 sets it apart from the other colours here, so a discarded fragment shows as an untouched
// pixel.
const Color kBackground(0, 0, 0, 0);
// The channels are whole bytes (102, 153, 51), which lets most checks compare with tolerance 0.
const Color kMaterial(0.4f, 0.6f, 0.2f, 1.0f);
const Color kFloor(0, 0, 1, 1);
const Color kOverhang(1, 0, 0, 1);
const Color kLine(0, 1, 0, 1);

// Written row by row, with the shift at the end of the third row. It goes to the shader as the
// model transform and sets the height it judges; the quad's place on screen does not change, so
// even a height of 1.0e6 is drawn.
Matrix4 lifted(float z)
{
    return Matrix4(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, z, 0, 0, 0, 1);
}

// z = z0 + k x over the view: a face tilted about the y axis.
Matrix4 slanted(float z0, float k)
{
    // With z0 = 10 and k = 1 the height runs from 9 at the left edge to 11 at the right.
    return Matrix4(1, 0, 0, 0, 0, 1, 0, 0, k, 0, 1, z0, 0, 0, 0, 1);
}

// The whole view, in clip coordinates, with one normal.
void drawQuad(const Vector3& normal)
{
    // Sets no colour, so the current glColor applies where a program reads it. The program has to
    // be in use before the call.
    glBegin(GL_QUADS);
    glNormal3f(normal.x, normal.y, normal.z);
    glVertex3f(-1, -1, 0);
    glVertex3f(1, -1, 0);
    glVertex3f(1, 1, 0);
    glVertex3f(-1, 1, 0);
    glEnd();
}

ShaderManager* shaders()
{
    return graph::Singleton<ShaderManager>::instance();
}

// Clip-space x of a pixel column's centre.
float columnX(int column)
{
    // Column 32 gives 32.5 / 32 - 1 = 0.016 and column 0 gives -0.984. The target is square, so it
    // serves for rows too.
    return (column + 0.5f) / (kSize / 2.0f) - 1.0f;
}

// Draws into an offscreen square and reads pixels back. The shader manager, colour table and scene
// are shared instances, so a test that changes one puts it back at its end.
class ShaderGl : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(makeGlContextCurrent()) << "needs an X display: run under xvfb-run -a";
        ASSERT_TRUE(drawtest::initShaders());
        // The line width reads the scene, whose birth sets a viewport of its own.
        testing::internal::CaptureStdout();
        // Made here and before the target. Otherwise the first useModelShader would create it in
        // the middle of a drawing and change the viewport.
        graph::Singleton<graph::Scene>::instance();
        testing::internal::GetCapturedStdout();
        target = std::make_unique<drawtest::Target>(kSize, kSize);
        target->clear(kBackground);
        // Without a light direction the lit colour equals the material whatever the normal is, so
        // a change of colour comes from the shader's own rules.
        drawtest::setAmbientOnlyLight();
        drawtest::setMaterial(kMaterial);
        // The lowest float keeps the height line out of reach, also when an earlier test stopped
        // before putting it back.
        graph::Singleton<graph::ColorManager>::instance()->setModelCurrentHeightColor(graph::FLOAT_MIN, kLine);
    }
    void TearDown() override { target.reset(); }

    // Draws the view-filling quad with the model program.
    drawtest::Pixel model(const graph::ModelShaderParam& p, const Vector3& normal = Vector3::unitZ)
    {
        target->clear(kBackground);
        // EXPECT because the function returns a value; the ASSERT macros need a void one.
        EXPECT_TRUE(shaders()->useModelShader(p));
        drawQuad(normal);
        shaders()->unuseModelShader();
        // The quad fills the view, so one pixel stands for the whole face.
        return target->pixel(kSize / 2, kSize / 2);
    }

    std::unique_ptr<drawtest::Target> target;
};

// Floor, overhang and material colours all differ, so the pixel tells which rule the shader
// applied.
graph::ModelShaderParam modelParam(float z)
{
    graph::ModelShaderParam p;
    p.overhangColor = kOverhang;
    p.colorOnFloor = kFloor;
    p.modelTransform = lifted(z);
    return p;
}

} // namespace

TEST_F(ShaderGl, ModelProgramFloorClipAndOverhang)
{
    const float s30 = std::sin(30.0f * 3.14159265f / 180.0f);
    const float c30 = std::cos(30.0f * 3.14159265f / 180.0f);
    // Points 30 degrees away from straight down, so the sine of that angle is 0.5; up30 is its
    // mirror image, looking up.
    const Vector3 down30(s30, 0, -c30);
    const Vector3 up30(s30, 0, c30);
    const struct {
        const char* what;
        // A height less than 0.005 from zero on either side gets the floor colour. The overhang
        // rows use 20 to stay well clear of that.
        float z;
        // Both limits have a slack of 0.005: an upper limit of 5 keeps 5.004 and drops 5.006, and
        // a lower one of 2 keeps 1.996 and drops 1.994. The extreme floats mean no limit.
        float upper, lower;
        bool overhang;
        // A face looking down is an overhang when the sine of its angle from straight down is no
        // larger than this. At 30 degrees 0.5 passes and 0.49 does not; straight down has sine 0
        // and passes even a limit of 0.
        float sine;
        Vector3 normal;
        Color expected;
    } cases[] = {
        {"floor at 0.004", 0.004f, graph::FLOAT_MAX, graph::FLOAT_MIN, false, 0, Vector3::unitZ, kFloor},
        {"floor at -0.004", -0.004f, graph::FLOAT_MAX, graph::FLOAT_MIN, false, 0, Vector3::unitZ, kFloor},
        {"not floor at 0.005", 0.005f, graph::FLOAT_MAX, graph::FLOAT_MIN, false, 0, Vector3::unitZ, kMaterial},
        {"not floor at -0.005", -0.005f, graph::FLOAT_MAX, graph::FLOAT_MIN, false, 0, Vector3::unitZ, kMaterial},
        {"no clip far up", 1.0e6f, graph::FLOAT_MAX, graph::FLOAT_MIN, false, 0, Vector3::unitZ, kMaterial},
        {"no clip far down", -1.0e6f, graph::FLOAT_MAX, graph::FLOAT_MIN, false, 0, Vector3::unitZ, kMaterial},
        {"upper 5 keeps 5.004", 5.004f, 5, graph::FLOAT_MIN, false, 0, Vector3::unitZ, kMaterial},
        {"upper 5 drops 5.006", 5.006f, 5, graph::FLOAT_MIN, false, 0, Vector3::unitZ, kBackground},
        {"lower 2 keeps 1.996", 1.996f, graph::FLOAT_MAX, 2, false, 0, Vector3::unitZ, kMaterial},
        {"lower 2 drops 1.994", 1.994f, graph::FLOAT_MAX, 2, false, 0, Vector3::unitZ, kBackground},
        {"30 degrees, sine 0.5", 20, graph::FLOAT_MAX, graph::FLOAT_MIN, true, 0.5f, down30, kOverhang},
        {"30 degrees, sine 0.49", 20, graph::FLOAT_MAX, graph::FLOAT_MIN, true, 0.49f, down30, kMaterial},
        {"overhang off", 20, graph::FLOAT_MAX, graph::FLOAT_MIN, false, 0.5f, down30, kMaterial},
        {"looking up", 20, graph::FLOAT_MAX, graph::FLOAT_MIN, true, 0.5f, up30, kMaterial},
        {"straight down", 20, graph::FLOAT_MAX, graph::FLOAT_MIN, true, 0.0f, -Vector3::unitZ, kOverhang},
    };
    for (const auto& c : cases) {
        graph::ModelShaderParam p = modelParam(c.z);
        p.clipUpperValue = c.upper;
        p.clipLowerValue = c.lower;
        p.showOverhang = c.overhang;
        p.overhangSin = c.sine;
        EXPECT_TRUE(pixelNear(model(p, c.normal), c.expected, 0)) << c.what;
    }
}

TEST_F(ShaderGl, ModelProgramHeightLineOnSlantedFacesOnly)
{
    graph::Singleton<graph::ColorManager>::instance()->setModelCurrentHeightColor(10.0f, kLine);
    // Draws the face and spells the middle row as text: L for the line, a dot for the plain
    // material, a question mark for anything else. A failed check prints the string and shows the
    // band.
    auto row = [&](const graph::ModelShaderParam& p) {
        model(p);
        std::string marks;
        for (int x = 0; x < kSize; ++x) {
            drawtest::Pixel px = target->pixel(x, kSize / 2);
            marks += pixelNear(px, kLine, 2) ? 'L' : pixelNear(px, kMaterial, 2) ? '.' : '?';
        }
        return marks;
    };

    // Across z 9 to 11 with the line at 10: a band round the middle column,
    // plain colour at the sides.
    graph::ModelShaderParam p = modelParam(0);
    p.showCurrentHeight = true;
    // The slope comes from the transform alone, as the quad is still drawn with the upright
    // normal. The shader has to turn that normal to find the 45 degrees.
    p.modelTransform = slanted(10.0f, 1.0f);
    const std::string slope = row(p);
    EXPECT_EQ(slope[kSize / 2 - 1], 'L') << slope;
    EXPECT_EQ(slope[kSize / 2], 'L') << slope;
    EXPECT_EQ(slope[0], '.') << slope;
    EXPECT_EQ(slope[kSize - 1], '.') << slope;
    // Width s x LineWidth = 0.707 x 0.5 in z, 2/64 of z a column.
    const size_t lineColumns = std::count(slope.begin(), slope.end(), 'L');
    // 0.354 in z is 11.3 columns. The band reaches that far on both sides of the middle, about 22
    // columns in all, and the limits leave room for its edges.
    EXPECT_GE(lineColumns, 18u) << slope;
    EXPECT_LE(lineColumns, 24u) << slope;

    // The flag off: the lowest float reaches the shader, no line.
    p.showCurrentHeight = false;
    EXPECT_EQ(row(p), std::string(kSize, '.'));

    // A horizontal face at the very height never shows it.
    p.showCurrentHeight = true;
    // The sine of a horizontal face is 0, so the width s x LineWidth is 0 as well, and a flat top
    // is not flooded with the line colour.
    p.modelTransform = lifted(10.0f);
    EXPECT_EQ(row(p), std::string(kSize, '.'));

    graph::Singleton<graph::ColorManager>::instance()->setModelCurrentHeightColor(graph::FLOAT_MIN, kLine);
}

TEST_F(ShaderGl, LineWidthFollowsProjectionAndZoom)
{
    graph::Scene* scene = graph::Singleton<graph::Scene>::instance();
    QOpenGLFunctions* gl = QOpenGLContext::currentContext()->functions();
    // Sets up the scene, then reads back the uniform that useModelShader derived from it.
    auto lineWidth = [&](graph::ProjectionMode mode, float scale) {
        scene->setProjectionMode(mode);
        scene->setScale(scale, Vector3::zero);
        EXPECT_TRUE(shaders()->useModelShader(modelParam(0)));
        GLint program = 0;
        // The uniform is read from the program GL has in use, so this must come before
        // unuseModelShader.
        glGetIntegerv(GL_CURRENT_PROGRAM, &program);
        // A uniform that cannot be found leaves the -1 in place, and the comparison fails.
        GLfloat width = -1;
        gl->glGetUniformfv(program, gl->glGetUniformLocation(program, "LineWidth"), &width);
        shaders()->unuseModelShader();
        return width;
    };
    // In perspective the width is 0.5 / scale, in orthographic 0.2 / scale, neither below 0.01.
    // Here 0.5 / 100 = 0.005 is raised to 0.01, and so is 0.2 / 40 in the last case.
    EXPECT_FLOAT_EQ(lineWidth(graph::PROJECTION_PERSPECTIVE, 100), 0.01f);
    EXPECT_FLOAT_EQ(lineWidth(graph::PROJECTION_PERSPECTIVE, 10), 0.05f);
    EXPECT_FLOAT_EQ(lineWidth(graph::PROJECTION_PERSPECTIVE, 1), 0.5f);
    EXPECT_FLOAT_EQ(lineWidth(graph::PROJECTION_ORTHOGRAPHIC, 1), 0.2f);
    EXPECT_FLOAT_EQ(lineWidth(graph::PROJECTION_ORTHOGRAPHIC, 40), 0.01f);
    // The scene is shared, and the height line test counts on the width 0.5 that perspective at
    // scale 1 gives.
    scene->setProjectionMode(graph::PROJECTION_PERSPECTIVE);
    scene->setScale(1, Vector3::zero);
    GLint program = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    // Each unuse has to leave GL without a program, or later fixed-function drawing would go
    // through the shader.
    EXPECT_EQ(program, 0);
}

TEST_F(ShaderGl, ModelImageProgramDrawsNothingBelowThePlatform)
{
    const struct {
        float z;
        // The cut is exactly at 0, without the slack of the model program's limits. At 0 the
        // material shows, as this program has no floor colour.
        Color expected;
    } cases[] = {{-0.001f, kBackground}, {0.0f, kMaterial}, {0.001f, kMaterial}, {-30.0f, kBackground}};
    for (const auto& c : cases) {
        target->clear(kBackground);
        graph::FloorClipShaderParam p;
        p.modelTransform = lifted(c.z);
        ASSERT_TRUE(shaders()->useFloorClipShader(p));
        drawQuad(Vector3::unitZ);
        shaders()->unuseFloorClipShader();
        EXPECT_TRUE(pixelNear(target->pixel(kSize / 2, kSize / 2), c.expected, 0)) << c.z;
    }
}

TEST_F(ShaderGl, BatchProgramTakesVertexColours)
{
    graph::BatchShaderParam p;
    p.shininess = 128;
    p.colorOnFloor = kFloor;
    p.overhangColor = kOverhang;
    // Well above the floor, whose colour would otherwise replace the vertex colours, as the second
    // part shows.
    p.modelTransform = lifted(3.0f);
    ASSERT_TRUE(shaders()->useBatchShader(p));
    // Two halves in their own vertex colours; the material plays no part.
    const Color left(0.2f, 0.4f, 0.6f, 1.0f);
    const Color right(0.8f, 0.6f, 0.2f, 1.0f);
    glShadeModel(GL_FLAT);
    glBegin(GL_QUADS);
    glNormal3f(0, 0, 1);
    // The colour stays current for the four vertices that follow, so each half is uniform and has
    // no blend at the seam.
    glColor4f(left.r, left.g, left.b, left.a);
    glVertex3f(-1, -1, 0);
    glVertex3f(0, -1, 0);
    glVertex3f(0, 1, 0);
    glVertex3f(-1, 1, 0);
    glColor4f(right.r, right.g, right.b, right.a);
    glVertex3f(0, -1, 0);
    glVertex3f(1, -1, 0);
    glVertex3f(1, 1, 0);
    glVertex3f(0, 1, 0);
    glEnd();
    shaders()->unuseBatchShader();
    // Shade model is GL state that outlives the test, so it goes back to the default.
    glShadeModel(GL_SMOOTH);
    // Columns 16 and 48, the middle of each half and well away from the seam.
    EXPECT_TRUE(pixelNear(target->pixel(kSize / 4, kSize / 2), left, 0));
    EXPECT_TRUE(pixelNear(target->pixel(3 * kSize / 4, kSize / 2), right, 0));

    // It shares the model program's fragment stage: the floor colour.
    target->clear(kBackground);
    p.modelTransform = lifted(0.0f);
    ASSERT_TRUE(shaders()->useBatchShader(p));
    // Still differs from the floor colour, so the pixel shows that the floor rule wins over the
    // vertex colour.
    glColor4f(left.r, left.g, left.b, left.a);
    drawQuad(Vector3::unitZ);
    shaders()->unuseBatchShader();
    EXPECT_TRUE(pixelNear(target->pixel(kSize / 2, kSize / 2), kFloor, 0));
}

TEST_F(ShaderGl, LayerHeightProgramPicksPaletteColours)
{
    graph::ColorManager* table = graph::Singleton<graph::ColorManager>::instance();
    // In each pair the first number is a place in the palette and the second a share of maxHeight:
    // the bottom maps to 0.1 and the top to 0.9.
    table->setModelGradualColors({{0.1f, 0.0f}, {0.9f, 1.0f}});
    graph::GradualShaderParam p;
    p.maxHeight = 10.0f;
    const struct {
        float z;
        Color expected;
    } cases[] = {
        // Halfway up: layer 10 x (0.1 + 0.5 x 0.8) = 5, the fifth entry.
        {5.0f, {220 / 255.0f, 203 / 255.0f, 39 / 255.0f, 1}},
        // Below the lower end: the last entry.
        {-1.0f, {14 / 255.0f, 117 / 255.0f, 254 / 255.0f, 1}},
    };
    for (const auto& c : cases) {
        target->clear(kBackground);
        p.modelTransform = lifted(c.z);
        ASSERT_TRUE(shaders()->useGradualShader(p));
        drawQuad(Vector3::unitZ);
        shaders()->unuseGradualShader();
        EXPECT_TRUE(pixelNear(target->pixel(kSize / 2, kSize / 2), c.expected, 2)) << c.z;
    }
    // The table is shared, so it is emptied for the tests that follow.
    table->setModelGradualColors({});
}

TEST_F(ShaderGl, GridFloorFadesAndFrameHoleClips)
{
    glColor4f(0.3f, 0.5f, 0.7f, 1.0f);
    ASSERT_TRUE(shaders()->useGridFloorShader(graph::GridFloorShaderParam{2.0f}));
    drawQuad(Vector3::unitZ);
    shaders()->unuseGridFloorShader();
    for (int column : {kSize / 2, 3 * kSize / 4, kSize - 1}) {
        // The fade goes into alpha while the colour stays. With radius 2, column 48 lies 0.516
        // from the centre and gets 1 - 0.258 = 0.742; column 63 gets about 0.51.
        const float fade = 1.0f - std::hypot(columnX(column), columnX(kSize / 2)) / 2.0f;
        EXPECT_TRUE(pixelNear(target->pixel(column, kSize / 2), Color(0.3f, 0.5f, 0.7f, fade), 1)) << column;
    }

    target->clear(kBackground);
    // Full width and height of the opening round the centre: it reaches 0.5 to each side and 0.25
    // up and down. Column 44 at 0.39 is inside and 51 at 0.61 outside; row 38 at 0.20 is inside
    // and 41 at 0.30 outside.
    ASSERT_TRUE(shaders()->useFrameHoleShader(1.0f, 0.5f));
    drawQuad(Vector3::unitZ);
    shaders()->unuseFrameHoleShader();
    // The colour set for the grid is still current. Alpha is 1 because this program does not fade.
    const Color hole(0.3f, 0.5f, 0.7f, 1.0f);
    EXPECT_TRUE(pixelNear(target->pixel(kSize / 2, kSize / 2), hole, 1));
    // Clip x 0.4 and 0.6, y 0.2 and 0.3.
    EXPECT_TRUE(pixelNear(target->pixel(44, kSize / 2), hole, 1));
    EXPECT_TRUE(pixelNear(target->pixel(51, kSize / 2), kBackground, 0));
    EXPECT_TRUE(pixelNear(target->pixel(kSize / 2, 38), hole, 1));
    EXPECT_TRUE(pixelNear(target->pixel(kSize / 2, 41), kBackground, 0));
}

TEST_F(ShaderGl, ViewBoxProgramLightsItsTexture)
{
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // One texel of 0.2, 0.4, 0.8 in bytes, so every texture coordinate gives the same colour.
    const unsigned char texel[4] = {51, 102, 204, 255};
    // The default minifying filter expects mipmaps. With level 0 alone the texture would be
    // incomplete and would not be sampled.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
    ASSERT_TRUE(shaders()->useViewBoxShader());
    glBegin(GL_QUADS);
    glNormal3f(0, 0, 1);
    glTexCoord2f(0, 0);
    glVertex3f(-1, -1, 0);
    glTexCoord2f(1, 0);
    glVertex3f(1, -1, 0);
    glTexCoord2f(1, 1);
    glVertex3f(1, 1, 0);
    glTexCoord2f(0, 1);
    glVertex3f(-1, 1, 0);
    glEnd();
    shaders()->unuseViewBoxShader();
    glDeleteTextures(1, &texture);
    // The texel comes out unchanged, so neither the light nor the material colour has tinted it.
    EXPECT_TRUE(pixelNear(target->pixel(kSize / 2, kSize / 2), Color(0.2f, 0.4f, 0.8f, 1.0f), 1));
}

TEST_F(ShaderGl, InitializeReportsStartAndSuccess)
{
    // A manager of its own, so the shared one set up by the fixture is not initialised again.
    ShaderManager fresh;
    testing::internal::CaptureStdout();
    EXPECT_TRUE(fresh.initialize());
    const std::string out = testing::internal::GetCapturedStdout();
    const size_t begin = out.find("Begin Initialize Shader!");
    const size_t success = out.find("Success Initialize Shader!");
    ASSERT_NE(begin, std::string::npos) << out;
    ASSERT_NE(success, std::string::npos) << out;
    EXPECT_LT(begin, success);
    EXPECT_TRUE(fresh.isInitialized());
}

TEST_F(ShaderGl, MissingUniformFailsInitializeAndEveryUse)
{
    const QString original = ShaderManager::modelFragmentShader;
    QString text = original;
    // As a constant the name still compiles, so the shader builds and the fault shows in the
    // search for the uniform, not as a compile error.
    text.replace("uniform float LineWidth;", "const float LineWidth = 0.5;");
    // Guards the test itself: if the declaration were worded differently, nothing would be
    // replaced and no failure would be provoked.
    ASSERT_NE(text, original);
    ShaderManager::modelFragmentShader = text;
    ShaderManager broken;
    testing::internal::CaptureStdout();
    const bool ok = broken.initialize();
    const std::string out = testing::internal::GetCapturedStdout();
    // The source text is static and shared by every manager, so it is put back before any check
    // can end the test.
    ShaderManager::modelFragmentShader = original;

    EXPECT_FALSE(ok);
    EXPECT_NE(out.find("Unable To Locate \"LineWidth\" In \"Overhang\" Shader!\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("Success Initialize Shader!"), std::string::npos) << out;
    EXPECT_FALSE(broken.isInitialized());

    testing::internal::CaptureStdout();
    // This program has no part in the missing uniform, yet it is refused too: one failure makes
    // the whole manager unusable.
    EXPECT_FALSE(broken.useGridFloorShader(graph::GridFloorShaderParam{}));
    EXPECT_FALSE(broken.useModelShader(graph::ModelShaderParam{}));
    EXPECT_FALSE(broken.useFloorClipShader(graph::FloorClipShaderParam{}));
    EXPECT_FALSE(broken.useGradualShader(graph::GradualShaderParam{}));
    EXPECT_FALSE(broken.useBatchShader(graph::BatchShaderParam{}));
    EXPECT_FALSE(broken.useFrameHoleShader(1, 1));
    EXPECT_FALSE(broken.useViewBoxShader());
    broken.unuseModelShader();
    const std::string uses = testing::internal::GetCapturedStdout();
    size_t refusals = 0;
    // Starts again one character further on, so each message is counted once.
    for (size_t at = uses.find("shader not initialize success"); at != std::string::npos;
         at = uses.find("shader not initialize success", at + 1)) {
        ++refusals;
    }
    // Seven uses and one unuse, each printing the message once.
    EXPECT_EQ(refusals, 8u) << uses;
    GLint program = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    // A refused use must not leave a program bound.
    EXPECT_EQ(program, 0);
}
