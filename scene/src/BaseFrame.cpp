#include "graph/BaseFrame.h"

#include <zrmesh/Math.h>

#include "graph/Scene.h"

namespace graph {

using zrmesh::AABB;
using zrmesh::Vector3;

BaseFrame::BaseFrame(const Vector3& size, const zrmesh::Vector2& secondSize, Scene* scene)
    : m_frameSize(size), m_scene(scene), m_secondSize(secondSize)
{
    setFrameSize(size, secondSize);
    update(AABB::zero);
}

void BaseFrame::setFrameSize(const Vector3& size, const zrmesh::Vector2& secondSize)
{
    m_frameSize = size;
    m_secondSize = secondSize;
    float reach = 1.75f * size.length();
    m_boundingBox = AABB(Vector3(-reach, -reach, 0.0f), Vector3(reach, reach, size.z));
}

void BaseFrame::setPlatHoles(const std::vector<PlatHole>& holes)
{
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
        shown = t - h > 0.001f ? h : t;
    }
    m_frameSize.z = shown;

    m_left = m_right = m_top = m_bottom = m_front = m_back = false;
    if (m_boundaryCheck) {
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
    return m_left || m_right || m_top || m_bottom || m_front || m_back;
}

bool BaseFrame::pointPick(FramePicked& side, const zrmesh::Ray& ray)
{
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
            const int* idx = faces[f] + 3 * t;
            auto r = zrmesh::Math::intersects(ray, c[idx[0]], c[idx[1]], c[idx[2]]);
            if (r.first && r.second > 0.0f && (hit == FRAME_NONE || r.second < nearest)) {
                hit = sides[f];
                nearest = r.second;
            }
        }
    }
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
    if (m_picked == FRAME_NONE) {
        return false;
    }
    m_picked = FRAME_NONE;
    return true;
}

} // namespace graph
