/*
 * Draws a flat ring, picks it with a ray and turns a window point into a point and angle on it.
 * The ring lies in its own xy plane and is turned by a rotation vector. The mesh is rebuilt on
 * demand after a size change. Window points are resolved with stored matrices, so render or
 * setViewMatrices must have supplied them first.
 */
#include "graph/Circle.h"

#include <algorithm>
#include <cmath>

#include <GL/glew.h>
#include <GL/glu.h>

#include <zrmesh/Simple3DObject.h>

#include "graph/PickInfo.h"
#include "graph/PublicFunc.h"

namespace graph {

using zrmesh::Matrix3;
using zrmesh::Vector2;
using zrmesh::Vector3;

namespace {

constexpr float kEps = 0.001f;
constexpr float kPi = 3.14159265358979f;
constexpr float kThickness = 0.1f;
constexpr int kSegments = 96;
// Below this |cos| between pick line and ring plane the cut is meaningless.
constexpr double kParallel = 1e-4;

} // namespace

Circle::Circle(float radius, float width, const Vector3& rotation, const Color& color)
    : m_radius(radius), m_width(width), m_rotation(rotation), m_color(color)
{
}

void Circle::setRadius(float radius)
{
    if (std::fabs(radius - m_radius) > kEps) {
        m_radius = radius;
        m_meshStale = true;
    }
}

void Circle::setSize(float width)
{
    if (std::fabs(width - m_width) > kEps) {
        m_width = width;
        m_meshStale = true;
    }
}

Matrix3 Circle::orientation() const
{
    // The vector's direction is the axis and its length the angle in degrees: (0, 90, 0) is a
    // quarter turn about y. A zero vector has no axis, so it keeps the identity.
    Matrix3 m = Matrix3::identity;
    const float degrees = m_rotation.length();
    if (degrees > 0.0f) {
        m.fromAngleAxis(m_rotation.normalisedCopy(), degrees * kPi / 180.0f);
    }
    return m;
}

const std::shared_ptr<zrmesh::Mesh>& Circle::circleMesh()
{
    // Setters only mark the mesh stale, so several changes in a row cost one rebuild, at the next
    // draw or pick.
    if (m_meshStale || !m_mesh) {
        m_mesh = zrmesh::Simple3DObject::makeDisk(m_radius, m_radius + m_width, kThickness, kSegments);
        m_meshStale = false;
    }
    return m_mesh;
}

void Circle::render()
{
    if (!m_visible) {
        return;
    }
    glPushMatrix();
    // An opaque ring is coloured through the material, a translucent one through the current
    // colour.
    if (std::fabs(m_color.a - 1.0f) <= kEps) {
        const GLfloat c[4] = {m_color.r, m_color.g, m_color.b, m_color.a};
        glMaterialfv(GL_FRONT, GL_AMBIENT, c);
        glMaterialfv(GL_FRONT, GL_DIFFUSE, c);
    } else {
        glColor4f(m_color.r, m_color.g, m_color.b, m_color.a);
    }
    const float degrees = m_rotation.length();
    if (degrees > 0.0f) {
        const Vector3 axis = m_rotation.normalisedCopy();
        glRotatef(degrees, axis.x, axis.y, axis.z);
    }
    m_render.setMesh(circleMesh());
    m_render.render();
    // Read before the pop, so the stored matrix includes the ring's rotation and unprojecting
    // gives points in the ring's own space.
    glGetDoublev(GL_PROJECTION_MATRIX, m_projection);
    glGetDoublev(GL_MODELVIEW_MATRIX, m_modelView);
    glPopMatrix();
}

bool Circle::pointPick(const zrmesh::Ray& ray, float& distance)
{
    const Matrix3 turn = orientation();
    // The transpose of a rotation is its inverse, so the ray can be tested against the unturned
    // mesh.
    const Matrix3 back = turn.transpose();
    const zrmesh::Ray local(back * ray.origin, back * ray.direction);
    std::vector<PickResult> hits;
    if (!PublicFunc::pointPick(circleMesh(), local, hits) || hits.empty()) {
        return false;
    }
    // The hit is turned back before measuring, so the distance is in the caller's space.
    distance = (turn * hits.front().point - ray.origin).length();
    return true;
}

void Circle::setViewMatrices(const double* modelView, const double* projection)
{
    // The model-view matrix must include the ring's rotation, as the one stored by render does,
    // because the plane cut takes z = 0 as the ring's plane.
    std::copy(modelView, modelView + 16, m_modelView);
    std::copy(projection, projection + 16, m_projection);
}

bool Circle::getIntersectPointOnPlane(const Vector2& point, const int* viewport, Vector3& local) const
{
    double n[3];
    double f[3];
    if (gluUnProject(point.x, point.y, 0.0, m_modelView, m_projection, viewport, &n[0], &n[1], &n[2]) != GL_TRUE ||
        gluUnProject(point.x, point.y, 1.0, m_modelView, m_projection, viewport, &f[0], &f[1], &f[2]) != GL_TRUE) {
        return false;
    }
    const double d[3] = {f[0] - n[0], f[1] - n[1], f[2] - n[2]};
    const double len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    // Written as a negated comparison so that NaN is rejected too.
    if (!std::isfinite(len) || !(std::fabs(d[2]) >= kParallel * len) || len <= 0.0) {
        return false;
    }
    // The line from the near to the far point is cut where z is 0.
    const double t = -n[2] / d[2];
    const double x = n[0] + d[0] * t;
    const double y = n[1] + d[1] * t;
    const double r = std::sqrt(x * x + y * y);
    // The exact centre has no direction, so it cannot be put on the ring.
    if (!std::isfinite(r) || r <= 0.0) {
        return false;
    }
    // Pushed out or in to the inner edge: with a radius of 10, a cut at (3, 4) becomes (6, 8).
    local = Vector3(static_cast<float>(x / r * m_radius), static_cast<float>(y / r * m_radius), 0.0f);
    return true;
}

bool Circle::getIntersectPointAndDegree(const Vector2& point, const int* viewport, Vector3& onRing,
                                        float& degree) const
{
    Vector3 local;
    if (!getIntersectPointOnPlane(point, viewport, local)) {
        return false;
    }
    // The angle is taken before the ring's rotation is applied, so it counts within the ring's own
    // plane.
    degree = degreeOf(local.x, local.y);
    onRing = orientation() * local;
    return true;
}

float Circle::degreeOf(float x, float y)
{
    if (std::fabs(x) <= kEps) {
        // Straight down is 270, so every angle stays in [0, 360).
        return y <= kEps ? 270.0f : 90.0f;
    }
    // atan alone covers only the right half, hence the corrections: (1, -1) gives -45 and becomes
    // 315, (-1, 1) gives -45 and becomes 135, (-1, -1) gives 45 and becomes 225.
    float d = std::atan(y / x) * 180.0f / kPi;
    if (x > kEps && d < -kEps) {
        d += 360.0f;
    }
    if (x < -kEps) {
        d += 180.0f;
    }
    return d;
}

} // namespace graph
