#include "workspace/FrameCache.h"

#include <GL/glew.h>

#include <QMetaMethod>

namespace {

// Bounded: without a context some drivers report an error forever.
void clearGlErrors()
{
    for (int k = 0; k < 16 && glGetError() != GL_NO_ERROR; ++k) {
    }
}

struct Viewport {
    GLint v[4] = {0, 0, 0, 0};
    Viewport() { glGetIntegerv(GL_VIEWPORT, v); }
};

} // namespace

FrameCache::~FrameCache()
{
    // The texture goes with the view's context; release() frees it sooner.
}

void FrameCache::release()
{
    if (m_texture != 0)
        glDeleteTextures(1, &m_texture);
    m_texture = 0;
    m_textureWidth = m_textureHeight = 0;
    m_stale = true;
}

void FrameCache::draw(const std::function<void()>& render)
{
    const Viewport now;
    const bool sameSize = now.v[0] == m_x && now.v[1] == m_y && now.v[2] == m_width && now.v[3] == m_height;
    if (!m_stale && m_texture != 0 && sameSize) {
        putBack();
        ++m_reuses;
        return;
    }
    // Out of date until the rendered frame is kept: render() may throw.
    m_stale = true;
    render();
    ++m_renders;
    const Viewport after;
    const bool steady = after.v[0] == now.v[0] && after.v[1] == now.v[1] && after.v[2] == now.v[2] &&
                        after.v[3] == now.v[3];
    // The first frame at a new size may go to buffers the driver has not
    // resized yet (Mesa's software renderer does so): it is kept from the
    // second one on.
    if (steady && sameSize)
        m_stale = !keep(now.v[0], now.v[1], now.v[2], now.v[3]);
    m_x = now.v[0];
    m_y = now.v[1];
    m_width = now.v[2];
    m_height = now.v[3];
}

bool FrameCache::keep(int x, int y, int width, int height)
{
    if (width <= 0 || height <= 0)
        return false;
    clearGlErrors();
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    if (m_texture == 0 || width != m_textureWidth || height != m_textureHeight) {
        if (m_texture == 0)
            glGenTextures(1, &m_texture);
        glBindTexture(GL_TEXTURE_2D, m_texture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        m_textureWidth = width;
        m_textureHeight = height;
    } else {
        glBindTexture(GL_TEXTURE_2D, m_texture);
    }
    // From the buffer the frame was drawn into; a multisampled one is
    // resolved on the way, as it is for the screen.
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, x, y, width, height);
    glBindTexture(GL_TEXTURE_2D, GLuint(bound));
    if (glGetError() != GL_NO_ERROR) {
        release();
        return false;
    }
    return true;
}

void FrameCache::putBack() const
{
    GLint program = 0;
    if (glUseProgram) {
        glGetIntegerv(GL_CURRENT_PROGRAM, &program);
        glUseProgram(0);
    }
    GLint unit = GL_TEXTURE0;
    if (glActiveTexture) {
        glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
        glActiveTexture(GL_TEXTURE0);
    }
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glMatrixMode(GL_TEXTURE);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();

    glViewport(m_x, m_y, m_width, m_height);
    for (GLenum cap : {GL_DEPTH_TEST, GL_LIGHTING, GL_BLEND, GL_ALPHA_TEST, GL_CULL_FACE, GL_SCISSOR_TEST,
                       GL_STENCIL_TEST, GL_FOG, GL_COLOR_LOGIC_OP, GL_TEXTURE_1D, GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T})
        glDisable(cap);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, m_texture);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    // Texel centres on pixel centres: the same pixels come back.
    glBegin(GL_QUADS);
    glTexCoord2f(0.0f, 0.0f);
    glVertex2f(-1.0f, -1.0f);
    glTexCoord2f(1.0f, 0.0f);
    glVertex2f(1.0f, -1.0f);
    glTexCoord2f(1.0f, 1.0f);
    glVertex2f(1.0f, 1.0f);
    glTexCoord2f(0.0f, 1.0f);
    glVertex2f(-1.0f, 1.0f);
    glEnd();
    glBindTexture(GL_TEXTURE_2D, 0);

    glMatrixMode(GL_TEXTURE);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glPopAttrib();
    if (glActiveTexture)
        glActiveTexture(GLenum(unit));
    if (glUseProgram)
        glUseProgram(GLuint(program));
}

void FrameCacheWatch::watch(QObject* sender)
{
    const QMetaMethod slot = metaObject()->method(metaObject()->indexOfSlot("changed()"));
    const QMetaObject* meta = sender->metaObject();
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
        const QMetaMethod signal = meta->method(i);
        if (signal.methodType() == QMetaMethod::Signal && !signal.name().startsWith('_'))
            connect(sender, signal, this, slot);
    }
}
