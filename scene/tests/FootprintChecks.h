/*
 * Checks for footprint outlines and the meshes made from them: the area and direction of a ring,
 * and whether a triangle mesh is closed with consistent winding.
 */
#pragma once

#include <map>
#include <utility>
#include <vector>

#include <zrmesh/Mesh.h>
#include <zrmesh/Vector2.h>

namespace footprint {

// Signed area, positive counter-clockwise.
inline double ringArea(const std::vector<zrmesh::Vector2>& ring)
{
    double sum = 0.0;
    for (size_t k = 0; k < ring.size(); ++k) {
        const zrmesh::Vector2& a = ring[k];
        const zrmesh::Vector2& b = ring[(k + 1) % ring.size()];
        // Shoelace sum; the modulo joins the last point to the first, so a ring must not repeat
        // its start. A counter-clockwise unit square sums to 2, area 1.
        sum += static_cast<double>(a.x) * b.y - static_cast<double>(b.x) * a.y;
    }
    return sum / 2.0;
}

// Every directed edge is met once, and once the other way round.
inline bool isClosed(const zrmesh::Mesh& mesh)
{
    if (mesh.m_indices.empty()) {
        return false;
    }
    // Edges are matched by vertex index, so coincident vertices with different indices count as a
    // gap.
    std::map<std::pair<uint32_t, uint32_t>, int> edges;
    for (size_t k = 0; k + 2 < mesh.m_indices.size(); k += 3) {
        for (int e = 0; e < 3; ++e) {
            ++edges[{mesh.m_indices[k + e], mesh.m_indices[k + (e + 1) % 3]}];
        }
    }
    for (const auto& [edge, count] : edges) {
        auto back = edges.find({edge.second, edge.first});
        if (count != 1 || back == edges.end() || back->second != 1) {
            return false;
        }
    }
    return true;
}

} // namespace footprint
