/*
 * Shows a move vector as up to three arrows along the axes, one for each component beyond 0.001 in
 * size. Setting the vector only marks the arrows stale; the next visible draw chooses them and
 * their lengths.
 */
#include "graph/AxisArrow.h"

#include <cmath>

#include <GL/glew.h>

namespace graph {

using zrmesh::Vector3;

namespace {

constexpr float kEps = 0.001f;

} // namespace

AxisArrow::AxisArrow()
    : m_colors{Color(1.0f, 0.0f, 0.0f, 1.0f), Color(0.0f, 1.0f, 0.0f, 1.0f), Color(0.0f, 0.0f, 1.0f, 1.0f)}
{
    // Each arrow points along its local +z.
    const Vector3 turns[COUNT] = {Vector3(0, 90, 0),  Vector3(0, -90, 0), Vector3(-90, 0, 0),
                                  Vector3(90, 0, 0),  Vector3(0, 0, 0),   Vector3(180, 0, 0)};
    for (int i = 0; i < COUNT; ++i) {
        m_arrows[i].setLength(1.0f);
        m_arrows[i].setRotation(turns[i]);
        m_arrows[i].setColor(m_colors[i / 2]);
    }
}

void AxisArrow::setMoveVector(const Vector3& move)
{
    m_move = move;
    m_stale = true;
}

void AxisArrow::render()
{
    if (!m_visible) {
        return;
    }
    if (m_stale) {
        // Hide all six first, or an arrow of the previous vector would stay on.
        for (Arrow& a : m_arrows) {
            a.setVisible(false);
        }
        for (int axis = 0; axis < 3; ++axis) {
            const float c = m_move[axis];
            if (c > kEps || c < -kEps) {
                // Even entries point along the positive axis, odd ones along the negative: (0, -5,
                // 0) picks entry 3, which points along -y, with length 5.
                Arrow& a = m_arrows[2 * axis + (c > 0.0f ? 0 : 1)];
                a.setVisible(true);
                a.setLength(std::fabs(c));
            }
        }
        m_stale = false;
    }
    glPushMatrix();
    glPushAttrib(GL_ENABLE_BIT | GL_LINE_BIT | GL_CURRENT_BIT);
    glLineWidth(2.0f);
    glDisable(GL_LIGHTING);
    // Without the depth test the arrows show through whatever was drawn before them.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glTranslatef(m_position.x, m_position.y, m_position.z);
    for (Arrow& a : m_arrows) {
        a.render();
    }
    glPopAttrib();
    glPopMatrix();
}

} // namespace graph
