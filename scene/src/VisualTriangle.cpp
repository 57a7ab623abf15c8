/*
 * Shows one triangle as a red outline, without lighting and with the GL state put back afterwards.
 * setTriangle stores the corners and then renews the normal from them; a hidden triangle draws
 * nothing.
 */
#include "graph/VisualTriangle.h"

#include <GL/glew.h>

namespace graph {

void VisualTriangle::setTriangle(const zrmesh::Vector3& p0, const zrmesh::Vector3& p1, const zrmesh::Vector3& p2)
{
    m_triangle.setVertex(0, p0);
    m_triangle.setVertex(1, p1);
    m_triangle.setVertex(2, p2);
    m_triangle.calculateNormal();
}

void VisualTriangle::render() const
{
    if (!m_visible) {
        return;
    }
    glPushMatrix();
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glDisable(GL_LIGHTING);
    glLineWidth(1.5f);
    glColor3f(1.0f, 0.0f, 0.0f);
    glBegin(GL_LINE_LOOP);
    // glVertex3fv reads three floats from here, so x, y and z must lie together in memory.
    glVertex3fv(&m_triangle.vertices[0].x);
    glVertex3fv(&m_triangle.vertices[1].x);
    glVertex3fv(&m_triangle.vertices[2].x);
    glEnd();
    glPopAttrib();
    glPopMatrix();
}

} // namespace graph
