/*
 * Draws the build volume with its platform and holes, and tells which of its sides the models
 * cross. The full build height lives in the bounding box, while the height in m_frameSize is the
 * drawn one and may shrink. update sets that height and the six crossing flags; pointPick sets the
 * side under the cursor. render runs update on the scene's box first, then draws the outline, the
 * platform, the crossed or picked sides and the holes. Sizes must therefore be set before update
 * is called.
 */
#include "graph/BaseFrame.h"

#include <cmath>

#include <GL/glew.h>

#include <zrmesh/Math.h>

#include "graph/PublicFunc.h"
#include "graph/Scene.h"
#include "graph/ShaderManager.h"
#include "graph/Singleton.h"

namespace graph {

using zrmesh::AABB;
using zrmesh::Vector3;

BaseFrame::BaseFrame(const Vector3& size, const zrmesh::Vector2& secondSize, Scene* scene)
    : m_frameSize(size), m_scene(scene), m_secondSize(secondSize)
{
    // The order matters: update reads the full height from the bounding box filled here.
    setFrameSize(size, secondSize);
    update(AABB::zero);
}

void BaseFrame::setFrameSize(const Vector3& size, const zrmesh::Vector2& secondSize)
{
    m_frameSize = size;
    m_secondSize = secondSize;
    // The box reaches far beyond the frame sideways, but its top is the true build height: 200 by
    // 100 by 200 has a diagonal of 300, so the reach is 525 and max.z is 200.
    float reach = 1.75f * size.length();
    m_boundingBox = AABB(Vector3(-reach, -reach, 0.0f), Vector3(reach, reach, size.z));
}

void BaseFrame::setPlatHoles(const std::vector<PlatHole>& holes)
{
    // Handing the stored list back in needs no copy.
    if (&holes != &m_platHoles) {
        m_platHoles = holes;
    }
}

void BaseFrame::update(const AABB& box)
{
    const float h = m_boundingBox.max.z;
    const float w = m_frameSize.x;
    const float d = m_frameSize.y;

    // Only a volume at least 1.5 times as tall as it is wide and deep shrinks
    // its drawn height to 5 mm above the models.
    float shown = h;
    if (!(h - 1.5f * w < -0.001f || h - 1.5f * d < -0.001f)) {
        float t = box.max.z > 0.001f ? box.max.z + 5.0f : 5.0f;
        // The full height is the cap. In a 100 by 100 by 200 volume, models up to z = 60 give 65,
        // while models up to 198 would give 203 and get 200.
        shown = t - h > 0.001f ? h : t;
    }
    m_frameSize.z = shown;

    // Flags from the previous call are dropped first, so with the boundary check off no side
    // counts as crossed.
    m_left = m_right = m_top = m_bottom = m_front = m_back = false;
    if (m_boundaryCheck) {
        // The frame is centred on the origin in x and y, so each side lies at half the width or
        // depth. With a width of 200 the left flag needs min.x below -100.0025; the slack lets
        // models touch a side.
        m_left = box.min.x + w / 2.0f < -0.0025f;
        m_right = box.max.x - w / 2.0f > 0.0025f;
        m_front = box.min.y + d / 2.0f < -0.0025f;
        m_back = box.max.y - d / 2.0f > 0.0025f;
        m_bottom = box.min.z < -0.005f;
        // Against the full build height, not the shown one.
        m_top = box.max.z - h > 0.005f;
    }
}

bool BaseFrame::isOutofFrame() const
{
    // Answers from the flags of the last update, so a model moved since then is not yet counted.
    return m_left || m_right || m_top || m_bottom || m_front || m_back;
}

bool BaseFrame::pointPick(FramePicked& side, const zrmesh::Ray& ray)
{
    // The tested box has the drawn height, not the full build height, so a pick agrees with what
    // is on screen.
    const float hw = m_frameSize.x / 2.0f;
    const float hd = m_frameSize.y / 2.0f;
    const float h = m_frameSize.z;
    // Bottom corners 0..3 and top corners 4..7, counter-clockwise from the
    // front left.
    const Vector3 c[8] = {{-hw, -hd, 0.0f}, {hw, -hd, 0.0f}, {hw, hd, 0.0f}, {-hw, hd, 0.0f},
                          {-hw, -hd, h},    {hw, -hd, h},    {hw, hd, h},    {-hw, hd, h}};
    // Two triangles per face: front, back, left, right, top, bottom.
    static const int faces[6][6] = {{0, 1, 5, 0, 5, 4}, {2, 3, 7, 2, 7, 6}, {3, 0, 4, 3, 4, 7},
                                    {1, 2, 6, 1, 6, 5}, {4, 5, 6, 4, 6, 7}, {0, 3, 2, 0, 2, 1}};
    static const FramePicked sides[6] = {FRAME_FRONT, FRAME_BACK, FRAME_LEFT, FRAME_RIGHT, FRAME_TOP, FRAME_BOTTOM};

    FramePicked hit = FRAME_NONE;
    float nearest = 0.0f;
    for (int f = 0; f < 6; ++f) {
        for (int t = 0; t < 2; ++t) {
            // The second triangle of a face starts three entries on: face 3 with t = 1 uses
            // corners 1, 6 and 5.
            const int* idx = faces[f] + 3 * t;
            auto r = zrmesh::Math::intersects(ray, c[idx[0]], c[idx[1]], c[idx[2]]);
            // Hits at or behind the ray's origin do not count. The strict comparison keeps the
            // earlier face when two are equally near, as on a shared edge.
            if (r.first && r.second > 0.0f && (hit == FRAME_NONE || r.second < nearest)) {
                hit = sides[f];
                nearest = r.second;
            }
        }
    }
    // Only a change of side asks for a redraw, so moving the cursor within one side costs nothing.
    if (hit != m_picked) {
        m_picked = hit;
        if (m_scene) {
            m_scene->needRerender(UPDATE_FRAME);
        }
    }
    side = m_picked;
    return m_picked != FRAME_NONE;
}

bool BaseFrame::resetPickedFrame()
{
    // No redraw is requested here; a true result tells the caller that the highlight on screen is
    // out of date.
    if (m_picked == FRAME_NONE) {
        return false;
    }
    m_picked = FRAME_NONE;
    return true;
}

void BaseFrame::render()
{
    bool hidePlate = false;
    if (m_scene) {
        if (m_scene->getRenderMode() == RENDER_MODE_SUPPORT) {
            // The world z axis in eye space; the normal matrix keeps the zoom.
            Vector3 v = PublicFunc::getNormalMatrix(m_scene->getFullViewMatrix()) * Vector3::unitZ;
            v.normalise();
            // For a unit vector the second test means that y is beyond about 0.14 in size. The
            // plate is thus hidden once the z axis leans more than about 8 degrees out of the
            // eye's xz plane towards +y; without normalising, the zoom would shift that limit.
            hidePlate = v.y > 0.0f && std::sqrt(v.x * v.x + v.z * v.z) < 0.99f;
        }
        // Must come before the drawing, which reads the height and flags set here. Without a scene
        // the values of the last update are drawn.
        update(m_scene->getBoundingBox(true, false));
    }

    glPushMatrix();
    glPushAttrib(GL_COLOR_BUFFER_BIT | GL_ENABLE_BIT | GL_POLYGON_BIT);
    // Depth writes are not part of the saved groups: what is drawn next
    // turns them on where it needs them.
    glDepthMask(GL_FALSE);
    glDisable(GL_LIGHTING);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

    glPushMatrix();
    // The frame parts are laid out from 0 to width and depth; this shift centres them on the
    // origin.
    glTranslatef(-m_frameSize.x / 2.0f, -m_frameSize.y / 2.0f, 0.0f);
    renderFrame(hidePlate);
    renderFences();
    glPopMatrix();
    // Hole positions count from the centre of the frame, so they are drawn after the shift has
    // been popped.
    if (!m_platHoles.empty()) {
        renderPlatHoles();
    }

    glPopAttrib();
    glPopMatrix();
}

void BaseFrame::renderFrame(bool hidePlate) const
{
    const float w = m_frameSize.x;
    const float d = m_frameSize.y;
    const float h = m_frameSize.z;
    const float f = m_floorHeight;

    glLineWidth(1.0f);
    glColor4f(0.7f, 0.7f, 0.7f, 1.0f);
    glBegin(GL_LINE_LOOP);
    glVertex3f(0.0f, 0.0f, h);
    glVertex3f(w, 0.0f, h);
    glVertex3f(w, d, h);
    glVertex3f(0.0f, d, h);
    glEnd();
    glBegin(GL_LINES);
    const float corners[4][2] = {{0.0f, 0.0f}, {w, 0.0f}, {w, d}, {0.0f, d}};
    for (const auto& c : corners) {
        glVertex3f(c[0], c[1], f);
        glVertex3f(c[0], c[1], h);
    }
    glEnd();

    glColor4f(0.7f, 0.7f, 0.7f, 0.7f);
    glBegin(GL_LINE_LOOP);
    for (const auto& c : corners) {
        glVertex3f(c[0], c[1], f);
    }
    glEnd();

    // The outline above is drawn in either case, so the floor's edge stays visible when the plate
    // is hidden.
    if (!hidePlate) {
        renderPlatform();
    }
}

void BaseFrame::renderPlatform() const
{
    const float w = m_frameSize.x;
    const float d = m_frameSize.y;
    const float f = m_floorHeight;
    // Every margin is 3 % of the width, in both directions.
    const float m1 = 0.01f * w;
    const float m3 = 0.03f * w;

    glColor4f(0.7f, 0.7f, 0.7f, 0.5f);
    auto quad = [f](float x0, float y0, float x1, float y1) {
        glVertex3f(x0, y0, f);
        glVertex3f(x1, y0, f);
        glVertex3f(x1, y1, f);
        glVertex3f(x0, y1, f);
    };
    glBegin(GL_QUADS);
    // The wide band and the two strips meet without overlapping, since a translucent overlap would
    // blend twice and show darker. They leave a square notch of 0.02 w at each corner for the
    // fans.
    quad(-m3, -m1, w + m3, d + m1);
    quad(-m1, -m3, w + m1, -m1);
    quad(-m1, d + m1, w + m1, d + m3);
    glEnd();

    // Rounded corners: a quarter circle each, starting where its arc meets
    // the middle band.
    const float radius = 0.02f * w;
    // The radius equals m3 - m1, so each arc ends flush with the bands. For a width of 200, m1 is
    // 2, m3 is 6 and the radius is 4.
    const struct {
        float x, y, start;
    } fans[4] = {{-m1, -m1, static_cast<float>(M_PI)},
                 {-m1, d + m1, static_cast<float>(M_PI / 2.0)},
                 {w + m1, d + m1, 0.0f},
                 {w + m1, -m1, static_cast<float>(1.5 * M_PI)}};
    const float step = static_cast<float>(M_PI / 16.0);
    for (const auto& fan : fans) {
        glBegin(GL_TRIANGLE_FAN);
        glVertex3f(fan.x, fan.y, f);
        // Nine points make eight steps of 11.25 degrees, exactly a quarter turn.
        for (int i = 0; i < 9; ++i) {
            const float a = fan.start + step * static_cast<float>(i);
            glVertex3f(fan.x + radius * std::cos(a), fan.y + radius * std::sin(a), f);
        }
        glEnd();
    }

    // The marker at the middle of the front edge, pointing away.
    const float y0 = -m3 - 0.02f * d;
    // For a width of 200 and a depth of 100 the base runs from x = 92 to 108 at y = -8, and the
    // tip is at y = -16.
    glBegin(GL_TRIANGLES);
    glVertex3f(w / 2.0f - 0.04f * w, y0, f);
    glVertex3f(w / 2.0f + 0.04f * w, y0, f);
    glVertex3f(w / 2.0f, y0 - 0.04f * w, f);
    glEnd();
}

void BaseFrame::renderFences() const
{
    const float w = m_frameSize.x;
    const float d = m_frameSize.y;
    const float h = m_frameSize.z;
    const float f = m_floorHeight;
    // Corners are in the shifted coordinates that render sets up, from 0 to width and depth.
    const struct {
        bool crossed;
        FramePicked side;
        Vector3 normal;
        Vector3 corners[4];
    } fences[6] = {
        {m_left, FRAME_LEFT, {-1, 0, 0}, {{0, 0, f}, {0, d, f}, {0, d, h}, {0, 0, h}}},
        {m_right, FRAME_RIGHT, {1, 0, 0}, {{w, 0, f}, {w, 0, h}, {w, d, h}, {w, d, f}}},
        {m_top, FRAME_TOP, {0, 0, 1}, {{0, 0, h}, {w, 0, h}, {w, d, h}, {0, d, h}}},
        {m_bottom, FRAME_BOTTOM, {0, 0, -1}, {{0, 0, f}, {0, d, f}, {w, d, f}, {w, 0, f}}},
        {m_front, FRAME_FRONT, {0, -1, 0}, {{0, 0, f}, {w, 0, f}, {w, 0, h}, {0, 0, h}}},
        {m_back, FRAME_BACK, {0, 1, 0}, {{0, d, f}, {0, d, h}, {w, d, h}, {w, d, f}}},
    };
    for (const auto& fence : fences) {
        const bool picked = fence.side == m_picked;
        if (!fence.crossed && !picked) {
            continue;
        }
        // A crossed side is red and an uncrossed picked one faint white. A side that is both stays
        // red but drops from 0.25 to 0.1 opacity, so picking still shows.
        if (fence.crossed && !picked) {
            glColor4f(0.5f, 0.0f, 0.0f, 0.25f);
        } else if (!fence.crossed) {
            glColor4f(1.0f, 1.0f, 1.0f, 0.1f);
        } else {
            glColor4f(0.5f, 0.0f, 0.0f, 0.1f);
        }
        glBegin(GL_QUADS);
        glNormal3f(fence.normal.x, fence.normal.y, fence.normal.z);
        for (const Vector3& c : fence.corners) {
            glVertex3f(c.x, c.y, c.z);
        }
        glEnd();
    }
}

void BaseFrame::renderPlatHoles() const
{
    const float f = m_floorHeight;
    glColor4f(1.0f, 1.0f, 1.0f, 0.5f);
    // Holes reaching past the platform's edge show only on the platform.
    ShaderManager* shaders = Singleton<ShaderManager>::instance();
    shaders->useFrameHoleShader(m_frameSize.x, m_frameSize.y);
    const float step = static_cast<float>(2.0 * M_PI / 20.0);
    for (const PlatHole& hole : m_platHoles) {
        // Each hole is a filled polygon of 20 corners, 18 degrees apart, at floor height.
        glBegin(GL_POLYGON);
        for (int i = 0; i < 20; ++i) {
            const float a = step * static_cast<float>(i);
            glVertex3f(hole.x + hole.radius * std::cos(a), hole.y + hole.radius * std::sin(a), f);
        }
        glEnd();
    }
    shaders->unuseFrameHoleShader();
}

} // namespace graph
