#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

#include "zrmesh/Matrix3.h"
#include "zrmesh/Mesh.h"
#include "zrmesh/Vector3.h"

namespace zrtest {

// Box from lo to lo + size with outward faces: 8 vertices, 12 faces.
inline std::shared_ptr<zrmesh::Mesh> makeBox(zrmesh::Vector3 lo, zrmesh::Vector3 size)
{
    auto mesh = std::make_shared<zrmesh::Mesh>("box");
    for (int i = 0; i < 8; ++i) {
        mesh->m_vertices.emplace_back(lo.x + ((i & 1) ? size.x : 0.0f), lo.y + ((i & 2) ? size.y : 0.0f),
                                      lo.z + ((i & 4) ? size.z : 0.0f));
    }
    mesh->m_indices = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                       2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
    mesh->generateNormal();
    mesh->updateBoundingBox();
    return mesh;
}

// All meshes in one, vertices shared where their positions are equal (so
// that solids touching at a corner or an edge share it).
inline std::shared_ptr<zrmesh::Mesh> weld(const std::vector<std::shared_ptr<zrmesh::Mesh>>& parts)
{
    auto out = std::make_shared<zrmesh::Mesh>("welded");
    std::map<std::tuple<float, float, float>, uint32_t> ids;
    for (const auto& part : parts) {
        for (uint32_t index : part->m_indices) {
            const zrmesh::Vector3& v = part->m_vertices[index];
            auto key = std::make_tuple(v.x, v.y, v.z);
            auto it = ids.find(key);
            if (it == ids.end()) {
                it = ids.emplace(key, static_cast<uint32_t>(out->m_vertices.size())).first;
                out->m_vertices.push_back(v);
            }
            out->m_indices.push_back(it->second);
        }
    }
    out->generateNormal();
    out->updateBoundingBox();
    return out;
}

inline void rotate(zrmesh::Mesh& mesh, const zrmesh::Matrix3& rotation)
{
    for (auto& v : mesh.m_vertices) {
        v = rotation * v;
    }
    mesh.generateNormal();
    mesh.updateBoundingBox();
}

} // namespace zrtest
