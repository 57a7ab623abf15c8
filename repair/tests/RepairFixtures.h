#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "zrmesh/Mesh.h"
#include "zrmesh/Vector3.h"

namespace zrtest {

using zrmesh::Vector3;
using Tri = std::array<uint32_t, 3>;

inline std::shared_ptr<zrmesh::Mesh> makeMesh(const std::vector<Vector3>& vertices, const std::vector<Tri>& tris)
{
    auto mesh = std::make_shared<zrmesh::Mesh>();
    mesh->m_vertices = vertices;
    for (const Tri& t : tris) {
        mesh->m_indices.insert(mesh->m_indices.end(), t.begin(), t.end());
    }
    mesh->generateNormal();
    mesh->initFacesFlags();
    mesh->updateBoundingBox();
    return mesh;
}

// Appends a mesh's triangles and vertices to another (vertex ids offset).
inline void appendMesh(zrmesh::Mesh& to, const zrmesh::Mesh& from)
{
    uint32_t base = static_cast<uint32_t>(to.m_vertices.size());
    to.m_vertices.insert(to.m_vertices.end(), from.m_vertices.begin(), from.m_vertices.end());
    for (uint32_t i : from.m_indices) {
        to.m_indices.push_back(base + i);
    }
    to.generateNormal();
    to.initFacesFlags();
}

// Axis-aligned cube from lo, 8 vertices and 12 outward faces (inward when
// reversed).
inline std::shared_ptr<zrmesh::Mesh> makeCube(float edge = 10.0f, Vector3 lo = Vector3(), bool reversed = false)
{
    std::vector<Vector3> v;
    for (int i = 0; i < 8; ++i) {
        v.emplace_back(lo.x + ((i & 1) ? edge : 0.0f), lo.y + ((i & 2) ? edge : 0.0f), lo.z + ((i & 4) ? edge : 0.0f));
    }
    std::vector<Tri> t = {{0, 2, 1}, {1, 2, 3}, {4, 5, 6}, {5, 7, 6}, {0, 1, 4}, {1, 5, 4},
                          {2, 6, 3}, {3, 6, 7}, {0, 4, 2}, {2, 4, 6}, {1, 3, 5}, {3, 7, 5}};
    if (reversed) {
        for (Tri& tri : t) {
            std::swap(tri[1], tri[2]);
        }
    }
    return makeMesh(v, t);
}

inline std::shared_ptr<zrmesh::Mesh> makeTetrahedron(float size = 1.0f, Vector3 lo = Vector3())
{
    return makeMesh({lo, lo + Vector3(size, 0, 0), lo + Vector3(0, size, 0), lo + Vector3(0, 0, size)},
                    {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}});
}

// The tetrahedron with every face turned: closed, of volume -size^3 / 6.
inline std::shared_ptr<zrmesh::Mesh> makeInsideOutTetrahedron(float size, Vector3 lo)
{
    auto mesh = makeTetrahedron(size, lo);
    for (size_t f = 0; f < 4; ++f) {
        std::swap(mesh->m_indices[3 * f + 1], mesh->m_indices[3 * f + 2]);
    }
    mesh->generateNormal();
    return mesh;
}

// A closed, welded box whose six sides are each split into n x n squares of
// two triangles, outward-facing. The face of square (i, j) of side s, half h,
// has index 2 * (s * n * n + i * n + j) + h.
inline std::shared_ptr<zrmesh::Mesh> makeGridBox(int n, float edge = 10.0f, Vector3 lo = Vector3())
{
    std::vector<Vector3> vertices;
    const size_t side = static_cast<size_t>(n) + 1;
    std::vector<uint32_t> ids(side * side * side, ~0u);
    auto vertex = [&](int x, int y, int z) {
        uint32_t& id = ids[(static_cast<size_t>(x) * side + static_cast<size_t>(y)) * side + static_cast<size_t>(z)];
        if (id == ~0u) {
            float step = edge / static_cast<float>(n);
            id = static_cast<uint32_t>(vertices.size());
            vertices.emplace_back(lo.x + step * static_cast<float>(x), lo.y + step * static_cast<float>(y),
                                  lo.z + step * static_cast<float>(z));
        }
        return id;
    };
    // Per side: origin and two directions whose cross product points out.
    const int sides[6][3][3] = {
        {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}}, {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
        {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
        {{0, 0, 0}, {0, 0, 1}, {0, 1, 0}}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    std::vector<Tri> tris;
    for (const auto& side : sides) {
        auto at = [&](int a, int b) {
            int p[3];
            for (int k = 0; k < 3; ++k) {
                p[k] = side[0][k] * n + side[1][k] * a + side[2][k] * b;
            }
            return vertex(p[0], p[1], p[2]);
        };
        for (int i = 0; i < n; ++i) {
            for (int j = 0; j < n; ++j) {
                uint32_t a = at(i, j);
                uint32_t b = at(i + 1, j);
                uint32_t c = at(i + 1, j + 1);
                uint32_t d = at(i, j + 1);
                tris.push_back({a, b, c});
                tris.push_back({a, c, d});
            }
        }
    }
    return makeMesh(vertices, tris);
}

inline void flipTriangle(zrmesh::Mesh& mesh, size_t face)
{
    std::swap(mesh.m_indices[3 * face + 1], mesh.m_indices[3 * face + 2]);
    mesh.generateNormal();
}

inline void expectNear(const Vector3& actual, const Vector3& expected, float tol = 1e-5f)
{
    EXPECT_NEAR(actual.x, expected.x, tol);
    EXPECT_NEAR(actual.y, expected.y, tol);
    EXPECT_NEAR(actual.z, expected.z, tol);
}

// A face's measures worked out the way the repair has always stored them,
// from corners p0, p1, p2 in that order, for comparing bit for bit.
inline float storedArea(const Vector3& p0, const Vector3& p1, const Vector3& p2)
{
    float c1 = (p1 - p0).crossProduct(p2 - p0).length();
    float c2 = (p2 - p1).crossProduct(p0 - p1).length();
    return (c1 + c2) / 4.0f;
}
inline float storedPerimeter(const Vector3& p0, const Vector3& p1, const Vector3& p2)
{
    return (p1 - p0).length() + (p2 - p1).length() + (p0 - p2).length();
}
inline Vector3 storedNormal(const Vector3& p0, const Vector3& p1, const Vector3& p2)
{
    Vector3 n = (p1 - p0).crossProduct(p2 - p0);
    n.normalise();
    return n;
}
inline uint32_t bitsOf(float f)
{
    uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}
inline std::array<uint32_t, 3> bitsOf(const Vector3& v) { return {bitsOf(v.x), bitsOf(v.y), bitsOf(v.z)}; }

} // namespace zrtest
