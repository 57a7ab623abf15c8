#pragma once

// Fixtures and measures for the boolean tests, made in code.

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

#include "TestMeshes.h"
#include "boolean_shapes.h"
#include "zrmesh/Matrix4.h"
#include "zrmesh/Mesh.h"
#include "zrmesh/MeshBoolean.h"

namespace zrtest {

// Merges corners at exactly the same place into one vertex.
inline std::shared_ptr<zrmesh::Mesh> weld(const zrmesh::Mesh& soup)
{
    auto mesh = std::make_shared<zrmesh::Mesh>(soup.m_name);
    std::map<std::tuple<float, float, float>, uint32_t> index;
    for (uint32_t i : soup.m_indices) {
        const zrmesh::Vector3& p = soup.m_vertices[i];
        auto it = index.emplace(std::make_tuple(p.x, p.y, p.z), static_cast<uint32_t>(mesh->m_vertices.size()));
        if (it.second) {
            mesh->m_vertices.push_back(p);
        }
        mesh->m_indices.push_back(it.first->second);
    }
    mesh->generateNormal();
    mesh->updateBoundingBox();
    return mesh;
}

// A cube whose sides are n x n grids of squares, welded: 12 n^2 faces.
inline std::shared_ptr<zrmesh::Mesh> makeGridCube(int n, float edge, zrmesh::Vector3 lo)
{
    return weld(*makeFineCube(n, edge, lo));
}

// Every directed edge once, and its reverse once: closed and consistently
// oriented.
inline bool isClosedAndOriented(const zrmesh::Mesh& mesh)
{
    std::map<std::pair<uint32_t, uint32_t>, int> edges;
    for (size_t f = 0; f + 2 < mesh.m_indices.size(); f += 3) {
        for (int k = 0; k < 3; ++k) {
            ++edges[{mesh.m_indices[f + k], mesh.m_indices[f + (k + 1) % 3]}];
        }
    }
    for (const auto& e : edges) {
        auto back = edges.find({e.first.second, e.first.first});
        if (e.second != 1 || back == edges.end() || back->second != 1) {
            return false;
        }
    }
    return !edges.empty();
}

// The enclosed volume in double precision, of the mesh as the matrix places it.
inline double volumeOf(const zrmesh::Mesh& mesh, const zrmesh::Matrix4& matrix = zrmesh::Matrix4::identity)
{
    double sum = 0.0;
    for (size_t f = 0; f + 2 < mesh.m_indices.size(); f += 3) {
        zrmesh::Vector3 a = matrix * mesh.m_vertices[mesh.m_indices[f]];
        zrmesh::Vector3 b = matrix * mesh.m_vertices[mesh.m_indices[f + 1]];
        zrmesh::Vector3 c = matrix * mesh.m_vertices[mesh.m_indices[f + 2]];
        sum += (double(a.x) * (double(b.y) * c.z - double(b.z) * c.y) + double(a.y) * (double(b.z) * c.x - double(b.x) * c.z) +
                double(a.z) * (double(b.x) * c.y - double(b.y) * c.x)) /
               6.0;
    }
    return sum;
}

inline zrmesh::PlacedMesh placed(std::shared_ptr<zrmesh::Mesh> mesh,
                                 const zrmesh::Matrix4& matrix = zrmesh::Matrix4::identity)
{
    return zrmesh::PlacedMesh(std::move(mesh), matrix);
}

inline zrmesh::Matrix4 translation(float x, float y, float z)
{
    zrmesh::Matrix4 m;
    m[0][3] = x;
    m[1][3] = y;
    m[2][3] = z;
    return m;
}

// Runs one mode on a fresh processor; null when the kit refuses.
inline std::shared_ptr<zrmesh::Mesh> runBoolean(const zrmesh::PlacedMesh& model, const zrmesh::PlacedMesh& tool,
                                                zrmesh::BooleanMode mode)
{
    zrmesh::MeshBoolean boolean;
    if (!boolean.addMesh(model, zrmesh::BooleanChannelModel) || !boolean.addMesh(tool, zrmesh::BooleanChannelTool) ||
        !boolean.doBoolean(mode)) {
        return nullptr;
    }
    auto result = std::make_shared<zrmesh::Mesh>();
    return boolean.getMesh(result) ? result : nullptr;
}

// Runs several modes on one processor, as the eraser does; a null entry for
// each mode the kit refuses.
inline std::vector<std::shared_ptr<zrmesh::Mesh>> runModes(const zrmesh::PlacedMesh& model,
                                                           const zrmesh::PlacedMesh& tool,
                                                           std::initializer_list<zrmesh::BooleanMode> modes)
{
    std::vector<std::shared_ptr<zrmesh::Mesh>> results;
    zrmesh::MeshBoolean boolean;
    bool added = boolean.addMesh(model, zrmesh::BooleanChannelModel) && boolean.addMesh(tool, zrmesh::BooleanChannelTool);
    for (zrmesh::BooleanMode mode : modes) {
        auto result = std::make_shared<zrmesh::Mesh>();
        results.push_back(added && boolean.doBoolean(mode) && boolean.getMesh(result) ? result : nullptr);
    }
    return results;
}

} // namespace zrtest
