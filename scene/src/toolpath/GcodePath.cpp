/*
 * Turns two successive moves into a box-shaped strand and draws it. setPath derives the width from
 * the filament pushed between the moves, and generateMesh lays out eight corners and four side
 * normals for render. A path that extrudes nothing, draws filament back or changes tool is kept
 * but hidden; it gets no mesh, so render has to check the flag first.
 */
#include "graph/GcodePath.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>

namespace graph {

using zrmesh::Vector3;

namespace {

const float kNozzleDistance = 34.0f;
// A 1.75 mm filament: pi * 0.875^2.
const double kFilamentArea = 2.405281875404685;
const float kOverhang = 0.2f;

void vertex(const Vector3& v) { glVertex3f(v.x, v.y, v.z); }

} // namespace

bool GcodePath::setPath(const G1Command& a, const G1Command& b, float k)
{
    Vector3 start(a.position[0], a.position[1], a.position[2]);
    if (a.tool != b.tool) {
        // a's position belongs to the other nozzle.
        start.x += b.tool == 2 ? kNozzleDistance : -kNozzleDistance;
    }
    const Vector3 end(b.position[0], b.position[1], b.position[2]);
    const float length = (end - start).length();
    // Nothing is stored for a path this short, so the caller has to drop it.
    if (length <= 0.001f) {
        return false;
    }
    m_start = start;
    m_end = end;
    m_hidden = 0;
    if (a.tool != b.tool || a.extrusion > b.extrusion) {
        m_hidden = 1;
        m_tool = b.tool;
        return true;
    }
    const double volume = (b.extrusion - a.extrusion) * kFilamentArea;
    float width;
    if (std::fabs(k) > 0.001f) {
        // Spreads the volume over a box of height k: 0.5 mm of filament over a length of 10 at k =
        // 0.2 gives 1.2026 / 2, about 0.6.
        width = static_cast<float>(volume / (k * length));
    } else {
        // Without a usable k the strand is taken to be 1.5 times as wide as it is high.
        width = 1.5f * static_cast<float>(std::sqrt(volume / (1.5 * length)));
    }
    // A travel move has no volume and so no width. A strand over ten times as wide as it is long
    // is hidden too.
    if (width <= 0.001f || width / length - 10.0f > 0.001f) {
        m_hidden = 1;
        m_tool = a.tool;
        return true;
    }
    generateMesh(start, end, width, k);
    m_tool = b.tool;
    return true;
}

void GcodePath::generateMesh(const Vector3& s, const Vector3& e, float w, float h)
{
    const Vector3 along = e - s;
    Vector3 u = along;
    u.normalise();
    // Horizontal, and to the left of the direction of travel.
    Vector3 n(-u.y, u.x, 0.0f);
    n.normalise();
    const Vector3 s0 = s - kOverhang * u;
    const Vector3 d = along + 2.0f * kOverhang * u;
    // The box hangs down from the path by h, but not below z = 0.
    const float bottom = std::max(0.0f, s0.z - h);
    const float top = s0.z;
    const Vector3 right = s0 - (w / 2.0f) * n;
    const Vector3 left = s0 + (w / 2.0f) * n;
    m_corners[0] = Vector3(right.x, right.y, bottom);
    m_corners[2] = Vector3(left.x, left.y, bottom);
    m_corners[4] = Vector3(left.x, left.y, top);
    m_corners[6] = Vector3(right.x, right.y, top);
    for (int i = 0; i < 8; i += 2) {
        // Even corners lie at the start, and the odd one after each at the end; the index table in
        // render depends on this.
        m_corners[i + 1] = m_corners[i] + d;
    }
    m_normals[0] = -n;
    m_normals[1] = Vector3(0.0f, 0.0f, -1.0f);
    m_normals[2] = n;
    m_normals[3] = Vector3(0.0f, 0.0f, 1.0f);
}

void GcodePath::render() const
{
    if (m_hidden) {
        return;
    }
    // Right, bottom, left and top, in the order of m_normals. Corners run counter-clockwise seen
    // from outside, because GcodeModel culls back faces.
    static const int quads[4][4] = {{0, 1, 7, 6}, {1, 0, 2, 3}, {3, 2, 4, 5}, {6, 7, 5, 4}};
    glBegin(GL_QUADS);
    for (int q = 0; q < 4; ++q) {
        glNormal3f(m_normals[q].x, m_normals[q].y, m_normals[q].z);
        for (int c : quads[q]) {
            vertex(m_corners[c]);
        }
    }
    glEnd();
}

} // namespace graph
