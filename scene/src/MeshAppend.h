#pragma once

#include <cstdint>
#include <vector>

#include <zrmesh/Matrix4.h>
#include <zrmesh/Mesh.h>

namespace graph {

// Appends a mesh held in scene coordinates to a body's own mesh, carried
// by the inverse of the body's full matrix. A mirroring placement would
// turn the carried faces inside out (the writers turn the whole mesh back),
// so they are reversed to keep the side they face in the scene.
inline void appendSceneMesh(zrmesh::Mesh& body, const zrmesh::Mesh& extra, const zrmesh::Matrix4& full)
{
    const zrmesh::Matrix4 toBody = full.inverse();
    const bool mirrored = full.determinant() < 0.0f;
    const uint32_t offset = static_cast<uint32_t>(body.m_vertices.size());
    body.m_vertices.reserve(body.m_vertices.size() + extra.m_vertices.size());
    for (const zrmesh::Vector3& p : extra.m_vertices) {
        body.m_vertices.push_back(toBody * p);
    }
    const std::vector<uint32_t>& ix = extra.m_indices;
    body.m_indices.reserve(body.m_indices.size() + ix.size());
    for (size_t i = 0; i + 2 < ix.size(); i += 3) {
        body.m_indices.push_back(ix[i] + offset);
        body.m_indices.push_back(ix[i + (mirrored ? 2 : 1)] + offset);
        body.m_indices.push_back(ix[i + (mirrored ? 1 : 2)] + offset);
    }
}

} // namespace graph
