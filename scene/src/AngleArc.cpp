/*
 * Draws a filled sector in the local xy plane, from the x axis to a signed angle in degrees,
 * placed by its PlacedShape base.
 */
#include "graph/AngleArc.h"

#include <algorithm>
#include <cmath>

#include <GL/glew.h>

namespace graph {

namespace {

constexpr double kEps = 0.001;
constexpr double kPi = 3.14159265358979323846;
constexpr double kStep = 2.0 * kPi / 180.0;

} // namespace

AngleShape::AngleShape(double radius) : PlacedShape(false), m_radius(radius) {}

void AngleShape::setRadius(double radius)
{
    // Zero, negative and NaN radii are ignored, as are changes of up to 0.001.
    if (radius > 0.0 && std::fabs(radius - m_radius) > kEps) {
        m_radius = radius;
    }
}

void AngleShape::setDegree(double degree)
{
    if (std::fabs(degree - m_degree) > kEps) {
        m_degree = degree;
    }
}

void AngleShape::render() const
{
    if (!isVisible()) {
        return;
    }
    glPushMatrix();
    const Color& color = this->color();
    const GLfloat c[4] = {color.r, color.g, color.b, 1.0f};
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, c);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, c);
    applyPlacement();
    const double a = m_degree * kPi / 180.0;
    // A negative angle is swept from itself up to 0, so the fan stays counter-clockwise and
    // matches its +z normal.
    const double from = std::min(0.0, a);
    const double to = std::max(0.0, a);
    glBegin(GL_TRIANGLE_FAN);
    glNormal3f(0.0f, 0.0f, 1.0f);
    glVertex3f(0.0f, 0.0f, 0.0f);
    for (double t = from; t < to; t += kStep) {
        glVertex3d(m_radius * std::cos(t), m_radius * std::sin(t), 0.0);
    }
    // The loop stops before the end, so this closes the sector exactly: 45 degrees gives rim
    // points at 0, 2 to 44, then 45.
    glVertex3d(m_radius * std::cos(to), m_radius * std::sin(to), 0.0);
    glEnd();
    glPopMatrix();
}

} // namespace graph
