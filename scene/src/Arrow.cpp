/*
 * Draws an arrow along its local +z axis, a line for the shaft and a cone for the head, whose tip
 * lies at m_length.
 */
#include "graph/Arrow.h"

#include <GL/glew.h>
#include <GL/glu.h>

namespace graph {

Arrow::~Arrow()
{
    if (m_quadric) {
        gluDeleteQuadric(m_quadric);
    }
}

void Arrow::render()
{
    if (!isVisible()) {
        return;
    }
    glPushMatrix();
    applyPlacement();
    const Color& c = color();
    glColor4f(c.r, c.g, c.b, c.a);
    glLineWidth(3.0f);
    const float shaft = m_length - kHeadLength;
    glBegin(GL_LINES);
    glVertex3f(0.0f, 0.0f, 0.0f);
    glVertex3f(0.0f, 0.0f, shaft);
    glEnd();
    glTranslatef(0.0f, 0.0f, shaft);
    // Made at the first visible draw and reused until the destructor frees it.
    if (!m_quadric) {
        m_quadric = gluNewQuadric();
    }
    if (m_quadric) {
        gluCylinder(m_quadric, kHeadRadius, 0.0, kHeadLength, 16, 1);
    }
    glPopMatrix();
}

} // namespace graph
