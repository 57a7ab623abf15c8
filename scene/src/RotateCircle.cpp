/*
 * Draws and tracks a rotation handle made of three rings, one per axis, and an arc for the angle
 * turned. pointPick() settles which ring is under the pointer and keeps it in m_picked, on which
 * the angle queries, the colours and the arc's plane depend. A drag begins with setBeginAngleArc()
 * and goes on with setEndAngleArc(), which works from the angle kept by the call before. Changes
 * raise m_redraw, and render() lowers it.
 */
#include "graph/RotateCircle.h"

#include <cmath>

#include <GL/glew.h>

#include "Affine.h"
#include "graph/GraphTypes.h"
#include "graph/PublicFunc.h"

namespace graph {

using zrmesh::Matrix4;
using zrmesh::Vector2;
using zrmesh::Vector3;

namespace {

constexpr float kEps = 0.001f;
constexpr float kDefaultWidth = 0.5f;
const Color kHighlight(1.0f, 0.953f, 0.13f, 1.0f);
const Color kRed(1.0f, 0.0f, 0.0f, 1.0f);
const Color kGreen(0.0f, 1.0f, 0.0f, 1.0f);
const Color kBlue(0.0f, 0.0f, 1.0f, 1.0f);
const Color kWhite(1.0f, 1.0f, 1.0f, 1.0f);

} // namespace

// The tilts given to the X and Y rings are repeated for the arc in render(); the two must agree or
// the arc leaves its ring's plane.
RotateCircle::RotateCircle(float radius)
    : m_radius(radius),
      m_arc(radius),
      m_x(radius, kDefaultWidth, Vector3(0, -90, 0), kRed),
      m_y(radius, kDefaultWidth, Vector3(-90, 0, 0), kGreen),
      m_z(radius, kDefaultWidth, Vector3(0, 0, 0), kBlue)
{
    m_arc.setColor(kHighlight);
    for (Circle* c : {&m_x, &m_y, &m_z}) {
        c->setVisible(false);
    }
}

Circle* RotateCircle::ring(int axis)
{
    return const_cast<Circle*>(&circle(axis));
}

const Circle& RotateCircle::circle(int axis) const
{
    // Anything but X and Y falls through to the Z ring, so callers make sure of a valid axis
    // first.
    return axis == ROTATE_AXIS_X ? m_x : axis == ROTATE_AXIS_Y ? m_y : m_z;
}

void RotateCircle::show(int flags)
{
    // Zero means all three rings, not none. shownRings() returns 0 for a hidden handle, so passing
    // that back here would show the three rings.
    m_x.setVisible(flags == 0 || (flags & ROTATE_AXIS_X));
    m_y.setVisible(flags == 0 || (flags & ROTATE_AXIS_Y));
    m_z.setVisible(flags == 0 || (flags & ROTATE_AXIS_Z));
    m_redraw = true;
}

void RotateCircle::hide()
{
    for (Circle* c : {&m_x, &m_y, &m_z}) {
        c->setVisible(false);
    }
    m_arc.setVisible(false);
    m_redraw = true;
}

bool RotateCircle::isShown() const
{
    return shownRings() != 0;
}

int RotateCircle::shownRings() const
{
    return (m_x.isVisible() ? ROTATE_AXIS_X : 0) | (m_y.isVisible() ? ROTATE_AXIS_Y : 0) |
           (m_z.isVisible() ? ROTATE_AXIS_Z : 0);
}

void RotateCircle::setRadius(float radius)
{
    if (std::fabs(radius - m_radius) > kEps) {
        m_radius = radius;
        m_arc.setRadius(radius);
        for (Circle* c : {&m_x, &m_y, &m_z}) {
            c->setRadius(radius);
        }
        m_redraw = true;
    }
}

void RotateCircle::setSize(float width)
{
    if (std::fabs(width - m_width) > kEps) {
        m_width = width;
        for (Circle* c : {&m_x, &m_y, &m_z}) {
            c->setSize(width);
        }
        m_redraw = true;
    }
}

void RotateCircle::showAngleArc()
{
    m_arc.setVisible(true);
    m_redraw = true;
}

void RotateCircle::hideAngleArc()
{
    m_arc.setVisible(false);
    m_redraw = true;
}

int RotateCircle::pointPick(const Vector2& point, const Matrix4& view, const double* projection,
                            const int* viewport)
{
    if (!isShown()) {
        return ROTATE_AXIS_NONE;
    }
    // Relative to the centre, where the ring meshes stand.
    const zrmesh::Ray ray = PublicFunc::getRay(point, view * translationMatrix(m_center), viewport, projection);
    int best = ROTATE_AXIS_NONE;
    float bestDistance = FLOAT_MAX;
    for (int axis : {ROTATE_AXIS_X, ROTATE_AXIS_Y, ROTATE_AXIS_Z}) {
        Circle* c = ring(axis);
        float distance = 0.0f;
        // The nearest hit wins; at equal distances the earlier axis in the order X, Y, Z stays.
        if (c->isVisible() && c->pointPick(ray, distance) && distance < bestDistance) {
            best = axis;
            bestDistance = distance;
        }
    }
    if (best != m_picked) {
        m_picked = best;
        m_redraw = true;
    }
    return best;
}

void RotateCircle::setViewMatrices(const Matrix4& view, const double* projection)
{
    const Matrix4 centred = view * translationMatrix(m_center);
    for (Circle* c : {&m_x, &m_y, &m_z}) {
        double gl[16];
        // Each ring gets its own tilt folded into the view, since the later angle queries hand it
        // just the point and the viewport.
        PublicFunc::toGLMatrix(centred * Matrix4(c->orientation()), gl);
        c->setViewMatrices(gl, projection);
    }
}

bool RotateCircle::getIntersectPointAndDegree(const Vector2& point, const int* viewport, Vector3& onRing,
                                              float& degree) const
{
    if (m_picked != ROTATE_AXIS_X && m_picked != ROTATE_AXIS_Y && m_picked != ROTATE_AXIS_Z) {
        return false;
    }
    return circle(m_picked).getIntersectPointAndDegree(point, viewport, onRing, degree);
}

bool RotateCircle::setBeginAngleArc(const Vector2& point, const int* viewport, Vector3& onRing, float& degree)
{
    float d;
    if (!getIntersectPointAndDegree(point, viewport, onRing, d)) {
        return false;
    }
    m_arc.setRotation(Vector3(0.0f, 0.0f, d));
    // Both ends start at the press angle, so the sweep is zero and the first move takes the nearer
    // way round.
    m_beginAngle = m_endAngle = d;
    m_arc.setDegree(0.0);
    m_redraw = true;
    degree = d;
    return true;
}

bool RotateCircle::setEndAngleArc(const Vector2& point, const int* viewport, Vector3& onRing, float& degree)
{
    float d;
    if (!getIntersectPointAndDegree(point, viewport, onRing, d)) {
        return false;
    }
    // Unwrap across 0/360 so the arc follows the pointer past a full turn.
    const float sweep = m_endAngle - m_beginAngle;
    // Turning up from 300 and now at 350, a reading of 5 is below 170 and becomes 365. Turning
    // down from 20 and now at 10, a reading of 350 is above 190 and becomes -10.
    if (sweep > kEps && d < m_endAngle - 180.0f - kEps) {
        d += 360.0f;
    } else if (sweep < -kEps && d > m_endAngle + 180.0f + kEps) {
        d -= 360.0f;
    } else if (std::fabs(sweep) <= kEps) {
        // No sweep yet to tell the way round: take the nearer one, so a small
        // turn across 0 is not read as most of a turn the other way.
        if (d - m_endAngle > 180.0f) {
            // Pressed at 10 and read at 350, the two are 340 apart, so the reading becomes -10.
            d -= 360.0f;
        } else if (d - m_endAngle < -180.0f) {
            d += 360.0f;
        }
    }
    m_endAngle = d;
    float arc = d - m_beginAngle;
    // Only the drawn arc is cut back: 365 from a start of 0 draws 5, while degree still returns
    // 365.
    if (arc >= 360.0f - kEps) {
        arc -= 360.0f;
    } else if (arc <= -360.0f + kEps) {
        arc += 360.0f;
    }
    m_arc.setDegree(arc);
    m_redraw = true;
    degree = d;
    return true;
}

Color RotateCircle::getRotateAxisColor() const
{
    if (m_picked != ROTATE_AXIS_X && m_picked != ROTATE_AXIS_Y && m_picked != ROTATE_AXIS_Z) {
        return kWhite;
    }
    // render() gives the picked ring the highlight colour, so after a draw that is the colour
    // found here.
    return circle(m_picked).color();
}

void RotateCircle::render()
{
    if (!isShown()) {
        m_redraw = false;
        return;
    }
    glPushMatrix();
    // The lighting bit too: the rings and the arc set materials.
    glPushAttrib(GL_ENABLE_BIT | GL_LINE_BIT | GL_CURRENT_BIT | GL_LIGHTING_BIT);
    glEnable(GL_LIGHTING);
    glEnable(GL_DEPTH_TEST);
    glTranslatef(m_center.x, m_center.y, m_center.z);
    m_x.setColor(m_picked == ROTATE_AXIS_X ? kHighlight : kRed);
    m_y.setColor(m_picked == ROTATE_AXIS_Y ? kHighlight : kGreen);
    m_z.setColor(m_picked == ROTATE_AXIS_Z ? kHighlight : kBlue);
    m_arc.setColor(kHighlight);
    // The arc lies in the picked ring's plane, from the press angle on.
    const float begin = m_arc.rotation().z;
    // Setting the tilt replaces the whole rotation, so the press angle was read back first. The Z
    // ring needs no tilt: setBeginAngleArc() left x and y at 0.
    if (m_picked == ROTATE_AXIS_X) {
        m_arc.setRotation(Vector3(0.0f, -90.0f, begin));
    } else if (m_picked == ROTATE_AXIS_Y) {
        m_arc.setRotation(Vector3(-90.0f, 0.0f, begin));
    }
    m_arc.render();
    m_x.render();
    m_y.render();
    m_z.render();
    glPopAttrib();
    glPopMatrix();
    m_redraw = false;
}

} // namespace graph
