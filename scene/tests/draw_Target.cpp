// GLEW must come before any Qt OpenGL header.
#include <GL/glew.h>

#include "draw_Target.h"

#include <cmath>

#include <QOpenGLFramebufferObject>
#include <QOpenGLFramebufferObjectFormat>

#include "GlContext.h"
#include "graph/ShaderManager.h"
#include "graph/Singleton.h"

namespace drawtest {

// The framebuffer belongs to the GL context current at this moment. Binding and viewport are left
// set for the caller, so drawing goes here until the target is destroyed.
Target::Target(int width, int height) : m_width(width), m_height(height)
{
    QOpenGLFramebufferObjectFormat format;
    format.setAttachment(QOpenGLFramebufferObject::CombinedDepthStencil);
    // Eight bits a channel, alpha included, match the bytes that pixel() reads back.
    format.setInternalTextureFormat(GL_RGBA8);
    m_fbo.reset(new QOpenGLFramebufferObject(width, height, format));
    m_fbo->bind();
    glViewport(0, 0, width, height);
}

Target::~Target()
{
    // Unbinds before the member's own destructor deletes the framebuffer. The viewport is not
    // restored.
    m_fbo->release();
}

void Target::clear(const graph::Color& c)
{
    glClearColor(c.r, c.g, c.b, c.a);
    glClearStencil(0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

Pixel Target::pixel(int x, int y) const
{
    // Stays zero if the read fails, since GL then writes nothing.
    unsigned char rgba[4] = {0, 0, 0, 0};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    return {rgba[0], rgba[1], rgba[2], rgba[3]};
}

void setAmbientOnlyLight()
{
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    const GLfloat one[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    const GLfloat zero[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    const GLfloat position[4] = {1.0f, 1.0f, 1.0f, 0.0f};
    glLightfv(GL_LIGHT0, GL_AMBIENT, one);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, zero);
    glLightfv(GL_LIGHT0, GL_SPECULAR, zero);
    // GL transforms the position by the modelview matrix of this moment, hence the identity loaded
    // first. The last component 0 makes the light directional.
    glLightfv(GL_LIGHT0, GL_POSITION, position);
    // GL's default of 0.2 would otherwise brighten every lit colour.
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, zero);
    glEnable(GL_LIGHT0);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
}

void setMaterial(const graph::Color& c)
{
    const GLfloat color[4] = {c.r, c.g, c.b, c.a};
    const GLfloat zero[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, color);
    // Adds no colour under the ambient-only light, but fixed-function lighting takes the resulting
    // alpha from the diffuse material.
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, color);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, zero);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 0.0f);
}

int drawnTriangles(const std::function<void()>& draw)
{
    GLuint query = 0;
    glGenQueries(1, &query);
    glBeginQuery(GL_PRIMITIVES_GENERATED, query);
    draw();
    glEndQuery(GL_PRIMITIVES_GENERATED);
    GLuint count = 0;
    // Waits until the GPU has finished counting, so the result is complete.
    glGetQueryObjectuiv(query, GL_QUERY_RESULT, &count);
    glDeleteQueries(1, &query);
    return static_cast<int>(count);
}

bool initShaders()
{
    // Runs on the first call only, and a failure is remembered as well: later calls return false
    // without trying again. The shaders are not touched unless the context could be made current.
    static const bool ok = [] {
        testing::internal::CaptureStdout();
        bool done = makeGlContextCurrent() && graph::Singleton<graph::ShaderManager>::instance()->initialize();
        testing::internal::GetCapturedStdout();
        return done;
    }();
    return ok;
}

testing::AssertionResult pixelNear(const Pixel& actual, const graph::Color& expected, int tolerance)
{
    const float e[4] = {expected.r, expected.g, expected.b, expected.a};
    for (int i = 0; i < 4; ++i) {
        const int want = static_cast<int>(std::lround(e[i] * 255.0f));
        // A difference equal to the tolerance still passes. An expected 0.5 becomes 128, so with a
        // tolerance of 2 the values 126 to 130 are accepted.
        if (std::abs(actual[i] - want) > tolerance) {
            return testing::AssertionFailure()
                   << "pixel (" << actual[0] << ", " << actual[1] << ", " << actual[2] << ", " << actual[3]
                   << ") differs from (" << std::lround(e[0] * 255) << ", " << std::lround(e[1] * 255) << ", "
                   << std::lround(e[2] * 255) << ", " << std::lround(e[3] * 255) << ") beyond " << tolerance
                   << "/255";
        }
    }
    return testing::AssertionSuccess();
}

graph::Color over(const graph::Color& a, const graph::Color& b)
{
    // Alpha goes through the same weights as the colours: half-transparent b over opaque a gives
    // 0.5 * 0.5 + 1 * 0.5 = 0.75, not 1.
    auto mix = [&](float x, float y) { return y * b.a + x * (1.0f - b.a); };
    return graph::Color(mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b), mix(a.a, b.a));
}

} // namespace drawtest
