#pragma once

#include <cstdint>
#include <vector>

#include "zrmesh/Vector2.h"

namespace zrrepair {

// Point-in-polygon by winding number over the edges (p[i-1], p[i]), the
// same per-edge test as zrmesh::Math::isPointInPolygon, for many queries
// against one long polyline: the edges are bucketed into horizontal slabs,
// and a query visits only the edges of its slab. Edges outside the slab
// would add nothing to the winding number, so the answers are the same.
class LoopWinding {
public:
    explicit LoopWinding(const std::vector<zrmesh::Vector2>& polyline);

    bool isInside(const zrmesh::Vector2& point) const;

private:
    size_t slabOf(float y) const;

    std::vector<zrmesh::Vector2> m_points;
    float m_minY = 0.0f;
    float m_scale = 0.0f;
    size_t m_slabs = 1;
    // Edge k joins points k and k + 1; slab s holds m_edges[m_start[s] ...
    // m_start[s + 1]).
    std::vector<uint32_t> m_start;
    std::vector<uint32_t> m_edges;
};

} // namespace zrrepair
