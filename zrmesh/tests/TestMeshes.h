/*
 * Makes cube meshes of known shape and compares vectors and matrices entry by entry within a
 * tolerance. Both cube makers fill the vertex and index arrays first and derive normals and
 * bounding box from them last. One cube shares its eight corners between faces, the other gives
 * every small square four vertices of its own. The comparisons use EXPECT, so a test goes on after
 * a mismatch and reports the others too.
 */
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "zrmesh/Matrix3.h"
#include "zrmesh/Matrix4.h"
#include "zrmesh/Mesh.h"
#include "zrmesh/Vector2.h"
#include "zrmesh/Vector3.h"

namespace zrtest {

// Axis-aligned cube from lo to lo + edge: 8 vertices, 12 faces, outward
// unless reversed.
inline std::shared_ptr<zrmesh::Mesh> makeCube(float edge = 1.0f, zrmesh::Vector3 lo = zrmesh::Vector3(),
                                              bool reversed = false)
{
    auto mesh = std::make_shared<zrmesh::Mesh>("cube");
    for (int i = 0; i < 8; ++i) {
        // Bits 0, 1 and 2 of i choose the far side in x, y and z: i = 5 gives (lo.x + edge, lo.y,
        // lo.z + edge).
        mesh->m_vertices.emplace_back(lo.x + ((i & 1) ? edge : 0.0f), lo.y + ((i & 2) ? edge : 0.0f),
                                      lo.z + ((i & 4) ? edge : 0.0f));
    }
    const uint32_t faces[12][3] = {{0, 2, 1}, {1, 2, 3}, {4, 5, 6}, {5, 7, 6}, {0, 1, 4}, {1, 5, 4},
                                   {2, 6, 3}, {3, 6, 7}, {0, 4, 2}, {2, 4, 6}, {1, 3, 5}, {3, 7, 5}};
    for (const auto& f : faces) {
        mesh->m_indices.push_back(f[0]);
        // Swapping the last two corners turns the face over: {0, 2, 1} has its normal along -z,
        // {0, 1, 2} along +z, into the cube.
        mesh->m_indices.push_back(reversed ? f[2] : f[1]);
        mesh->m_indices.push_back(reversed ? f[1] : f[2]);
    }
    mesh->generateNormal();
    mesh->updateBoundingBox();
    return mesh;
}

// A cube whose six sides are split into n x n squares of two triangles each,
// so that the mesh has 12 n^2 faces and shared vertices along the seams are
// repeated (a soup of quads, as a scanner writes them).
inline std::shared_ptr<zrmesh::Mesh> makeFineCube(int n, float edge, zrmesh::Vector3 lo)
{
    auto mesh = std::make_shared<zrmesh::Mesh>("fine cube");
    // Each side: a corner, two edge directions whose cross product points out.
    const zrmesh::Vector3 sides[6][3] = {
        {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}}, {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
        {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
        {{0, 0, 0}, {0, 0, 1}, {0, 1, 0}}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    float step = edge / static_cast<float>(n);
    for (const auto& side : sides) {
        zrmesh::Vector3 origin = lo + side[0] * edge;
        for (int i = 0; i < n; ++i) {
            for (int j = 0; j < n; ++j) {
                auto corner = [&](int a, int b) {
                    return origin + side[1] * (step * static_cast<float>(a)) + side[2] * (step * static_cast<float>(b));
                };
                // Taken before the four corners go in, so it is the index of the first of them.
                // For n = 2 there are 24 squares, hence 96 vertices and 48 faces.
                uint32_t base = static_cast<uint32_t>(mesh->m_vertices.size());
                mesh->m_vertices.push_back(corner(i, j));
                mesh->m_vertices.push_back(corner(i + 1, j));
                mesh->m_vertices.push_back(corner(i + 1, j + 1));
                mesh->m_vertices.push_back(corner(i, j + 1));
                // Cuts the square along its 0-2 diagonal. Both triangles run the same way round as
                // side[1] x side[2], which keeps them facing out.
                for (uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u}) {
                    mesh->m_indices.push_back(base + k);
                }
            }
        }
    }
    mesh->generateNormal();
    mesh->updateBoundingBox();
    return mesh;
}

inline void expectNear(const zrmesh::Vector3& actual, const zrmesh::Vector3& expected, float tol = 1e-5f)
{
    // The tolerance is absolute and applies to each component. A NaN fails at any tolerance, and a
    // tolerance of 0 demands equal values.
    EXPECT_NEAR(actual.x, expected.x, tol);
    EXPECT_NEAR(actual.y, expected.y, tol);
    EXPECT_NEAR(actual.z, expected.z, tol);
}

inline void expectNear(const zrmesh::Vector2& actual, const zrmesh::Vector2& expected, float tol = 1e-5f)
{
    EXPECT_NEAR(actual.x, expected.x, tol);
    EXPECT_NEAR(actual.y, expected.y, tol);
}

inline void expectNear(const zrmesh::Matrix3& actual, const zrmesh::Matrix3& expected, float tol = 1e-5f)
{
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(actual[r][c], expected[r][c], tol) << "entry " << r << "," << c;
        }
    }
}

inline void expectNear(const zrmesh::Matrix4& actual, const zrmesh::Matrix4& expected, float tol = 1e-5f)
{
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            EXPECT_NEAR(actual[r][c], expected[r][c], tol) << "entry " << r << "," << c;
        }
    }
}

} // namespace zrtest
