/*
 * Builds a table of edge numbers per slab in the constructor, then answers queries from it without
 * changing it. Both sides map heights through slabOf, which never decreases as y grows, so an edge
 * spanning the query's height is listed in the query's slab. The last point is not joined to the
 * first; a caller wanting a closed outline repeats it.
 */
#include "LoopWinding.h"

#include <algorithm>

namespace zrrepair {

using zrmesh::Vector2;

LoopWinding::LoopWinding(const std::vector<Vector2>& polyline) : m_points(polyline)
{
    const size_t edges = m_points.size() < 2 ? 0 : m_points.size() - 1;
    // Two zero offsets leave slab 0 empty, so a polyline without edges contains nothing.
    m_start.assign(2, 0);
    if (edges == 0) {
        return;
    }
    float minY = m_points[0].y;
    float maxY = minY;
    for (const Vector2& p : m_points) {
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    m_minY = minY;
    // Long edges spread over many slabs; fewer slabs bound the table.
    for (m_slabs = std::min<size_t>(edges, 1u << 16);; m_slabs = (m_slabs + 1) / 2) {
        m_scale = maxY > minY ? static_cast<float>(m_slabs) / (maxY - minY) : 0.0f;
        size_t total = 0;
        for (size_t k = 0; k < edges; ++k) {
            float a = m_points[k].y;
            float b = m_points[k + 1].y;
            total += slabOf(std::max(a, b)) - slabOf(std::min(a, b)) + 1;
        }
        // With 100 full-height edges, 100, 50 and 25 slabs exceed the 1600 entries allowed; 13
        // slabs need 1300 and are kept.
        if (m_slabs == 1 || total <= 16 * edges) {
            break;
        }
    }
    m_start.assign(m_slabs + 1, 0);
    for (size_t k = 0; k < edges; ++k) {
        float a = m_points[k].y;
        float b = m_points[k + 1].y;
        for (size_t s = slabOf(std::min(a, b)), last = slabOf(std::max(a, b)); s <= last; ++s) {
            // Counted one place ahead, so the running sum leaves slab s's start in m_start[s].
            ++m_start[s + 1];
        }
    }
    for (size_t s = 0; s < m_slabs; ++s) {
        m_start[s + 1] += m_start[s];
    }
    m_edges.resize(m_start[m_slabs]);
    std::vector<uint32_t> fill(m_start.begin(), m_start.end() - 1);
    for (size_t k = 0; k < edges; ++k) {
        float a = m_points[k].y;
        float b = m_points[k + 1].y;
        for (size_t s = slabOf(std::min(a, b)), last = slabOf(std::max(a, b)); s <= last; ++s) {
            m_edges[fill[s]++] = static_cast<uint32_t>(k);
        }
    }
}

size_t LoopWinding::slabOf(float y) const
{
    float at = (y - m_minY) * m_scale;
    // Written negated so that NaN also lands in slab 0.
    if (!(at > 0.0f)) {
        return 0;
    }
    if (at >= static_cast<float>(m_slabs)) {
        return m_slabs - 1;
    }
    return std::min(static_cast<size_t>(at), m_slabs - 1);
}

bool LoopWinding::isInside(const Vector2& point) const
{
    const size_t s = slabOf(point.y);
    int winding = 0;
    for (uint32_t i = m_start[s]; i < m_start[s + 1]; ++i) {
        const Vector2& a = m_points[m_edges[i]];
        const Vector2& b = m_points[m_edges[i] + 1];
        float isLeft = (b.x - a.x) * (point.y - a.y) - (point.x - a.x) * (b.y - a.y);
        // Half-open in y, so a corner level with the point is not counted twice.
        if (a.y <= point.y) {
            if (point.y < b.y && isLeft > 0.0f) {
                ++winding;
            }
        } else if (b.y <= point.y && isLeft < 0.0f) {
            --winding;
        }
    }
    return winding != 0;
}

} // namespace zrrepair
