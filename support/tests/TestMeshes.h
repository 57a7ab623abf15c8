#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <zrmesh/Mesh.h>
#include <zrmesh/Vector3.h>

namespace fixtures {

inline std::shared_ptr<zrmesh::Mesh> makeMesh(std::vector<zrmesh::Vector3> vertices, std::vector<uint32_t> indices)
{
    auto mesh = std::make_shared<zrmesh::Mesh>();
    mesh->m_vertices = std::move(vertices);
    mesh->m_indices = std::move(indices);
    mesh->generateNormal();
    mesh->updateBoundingBox();
    return mesh;
}

// Outward faces in pairs: 0-1 bottom, 2-3 top, 4-5 front (-y), 6-7 back,
// 8-9 left (-x), 10-11 right.
inline std::shared_ptr<zrmesh::Mesh> makeBox(const zrmesh::Vector3& lo, const zrmesh::Vector3& hi)
{
    return makeMesh({{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {lo.x, hi.y, lo.z},
                     {lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}},
                    {0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4, 2, 3, 7, 2, 7, 6, 0, 4, 7, 0, 7, 3, 1, 2, 6, 1, 6, 5});
}

// A height field z = f(x, y) on an n x n grid of the given cell size, two
// triangles a cell, facing up.
template <class F>
std::shared_ptr<zrmesh::Mesh> makeTerrain(int n, float cell, F f)
{
    std::vector<zrmesh::Vector3> v;
    std::vector<uint32_t> idx;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) v.emplace_back(i * cell, j * cell, f(i * cell, j * cell));
    auto at = [n](int i, int j) { return uint32_t(j * (n + 1) + i); };
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            idx.insert(idx.end(), {at(i, j), at(i + 1, j), at(i + 1, j + 1)});
            idx.insert(idx.end(), {at(i, j), at(i + 1, j + 1), at(i, j + 1)});
        }
    return makeMesh(std::move(v), std::move(idx));
}

} // namespace fixtures
