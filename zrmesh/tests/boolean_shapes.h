/*
 * Builds indexed triangle meshes of a ball and an upright cylinder whose faces share vertices.
 * Both functions lay out the vertices first, derive the faces by index arithmetic over that
 * layout, and compute normals and bounding box last, from the finished arrays. Counts are not
 * checked: a closed solid needs at least 3 segments or sides and at least 2 rings.
 */
#pragma once

// Closed solids made in code for the boolean tests and benchmarks.

#include <cmath>
#include <cstdint>
#include <memory>

#include "zrmesh/Mesh.h"

namespace zrtest {

inline constexpr double kPi = 3.14159265358979323846;

// Sphere of rings x segments quads with fans at the poles, outward:
// 2 segments (rings - 1) triangles.
inline std::shared_ptr<zrmesh::Mesh> makeSphere(float radius, int segments, int rings, zrmesh::Vector3 c)
{
    auto mesh = std::make_shared<zrmesh::Mesh>("sphere");
    mesh->m_vertices.emplace_back(c.x, c.y, c.z - radius);
    for (int r = 1; r < rings; ++r) {
        // The poles are single vertices, so r skips 0 and rings; with 20 rings, r = 10 gives phi =
        // 0, the equator.
        double phi = -kPi / 2 + kPi * r / rings;
        for (int s = 0; s < segments; ++s) {
            double theta = 2 * kPi * s / segments;
            mesh->m_vertices.emplace_back(static_cast<float>(c.x + radius * std::cos(phi) * std::cos(theta)),
                                          static_cast<float>(c.y + radius * std::cos(phi) * std::sin(theta)),
                                          static_cast<float>(c.z + radius * std::sin(phi)));
        }
    }
    mesh->m_vertices.emplace_back(c.x, c.y, c.z + radius);
    // Vertex 0 is the lower pole, hence the 1. The modulo closes the seam: with 40 segments
    // ring(2, 40) is 41, the same vertex as ring(2, 0).
    auto ring = [&](int r, int s) { return static_cast<uint32_t>(1 + (r - 1) * segments + (s % segments)); };
    const auto top = static_cast<uint32_t>(mesh->m_vertices.size() - 1);
    for (int s = 0; s < segments; ++s) {
        // The fans run in opposite senses so that both face outward and cross their ring's edges
        // against the direction of the neighbouring quads.
        mesh->m_indices.insert(mesh->m_indices.end(), {0u, ring(1, s + 1), ring(1, s)});
        mesh->m_indices.insert(mesh->m_indices.end(), {top, ring(rings - 1, s), ring(rings - 1, s + 1)});
    }
    for (int r = 1; r + 1 < rings; ++r) {
        for (int s = 0; s < segments; ++s) {
            mesh->m_indices.insert(mesh->m_indices.end(), {ring(r, s), ring(r, s + 1), ring(r + 1, s + 1)});
            mesh->m_indices.insert(mesh->m_indices.end(), {ring(r, s), ring(r + 1, s + 1), ring(r + 1, s)});
        }
    }
    mesh->generateNormal();
    mesh->updateBoundingBox();
    return mesh;
}

// Closed vertical cylinder with the given number of sides, outward.
inline std::shared_ptr<zrmesh::Mesh> makeCylinder(float radius, float z0, float z1, int sides, float x, float y)
{
    auto mesh = std::make_shared<zrmesh::Mesh>("drain hole");
    for (int s = 0; s < sides; ++s) {
        double a = 2 * kPi * s / sides;
        float px = static_cast<float>(x + radius * std::cos(a));
        float py = static_cast<float>(y + radius * std::sin(a));
        mesh->m_vertices.emplace_back(px, py, z0);
        mesh->m_vertices.emplace_back(px, py, z1);
    }
    const auto bottom = static_cast<uint32_t>(mesh->m_vertices.size());
    mesh->m_vertices.emplace_back(x, y, z0);
    mesh->m_vertices.emplace_back(x, y, z1);
    const uint32_t top = bottom + 1;
    const auto n = static_cast<uint32_t>(sides);
    for (uint32_t s = 0; s < n; ++s) {
        // Side s owns vertices 2s (at z0) and 2s + 1 (at z1). With 24 sides the last one, s = 23,
        // joins 46 and 47 back to 0 and 1.
        uint32_t b0 = 2 * s, t0 = 2 * s + 1, b1 = 2 * ((s + 1) % n), t1 = b1 + 1;
        // Two wall triangles, then one for each cap. The winding faces outward only while z0 is
        // below z1.
        mesh->m_indices.insert(mesh->m_indices.end(), {b0, b1, t1, b0, t1, t0, bottom, b1, b0, top, t0, t1});
    }
    mesh->generateNormal();
    mesh->updateBoundingBox();
    return mesh;
}

} // namespace zrtest
