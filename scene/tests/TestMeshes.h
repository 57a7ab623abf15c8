/*
 * Builds triangle meshes from a few dimensions as input for tests. A builder appends its vertices
 * in a regular order, joins them into triangles by index formulas that rely on that order, and
 * ends with finish. Seams reuse the indices of existing vertices instead of repeating points, so
 * neighbouring triangles share their edges and the surface is closed.
 */
#pragma once

#include <cmath>
#include <memory>
#include <string>

#include <zrmesh/Mesh.h>

namespace testmesh {

using zrmesh::Mesh;
using zrmesh::Vector3;

// Normals and bounding box are derived from the vertices and indices, so this has to run after the
// last change to either; a test that edits a finished mesh calls it again.
inline void finish(Mesh& m)
{
    m.generateNormal();
    m.updateBoundingBox();
}

// Closed box with outward faces from lo to hi; inward when inverted.
inline std::shared_ptr<Mesh> box(const Vector3& lo, const Vector3& hi, bool inverted = false)
{
    auto m = std::make_shared<Mesh>("box");
    for (int i = 0; i < 8; ++i) {
        // Bit 0 of i picks x, bit 1 picks y and bit 2 picks z, so corner 5 is (hi.x, lo.y, hi.z).
        // The faces table relies on this numbering.
        m->m_vertices.emplace_back((i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z);
    }
    // Counter-clockwise seen from outside.
    const uint32_t faces[12][3] = {{0, 2, 3}, {0, 3, 1}, {4, 5, 7}, {4, 7, 6}, {0, 1, 5}, {0, 5, 4},
                                   {2, 6, 7}, {2, 7, 3}, {0, 4, 6}, {0, 6, 2}, {1, 3, 7}, {1, 7, 5}};
    for (const auto& f : faces) {
        m->m_indices.push_back(f[0]);
        // Swapping the last two corners reverses the turn: {0, 2, 3} becomes {0, 3, 2} and faces
        // the other way.
        m->m_indices.push_back(inverted ? f[2] : f[1]);
        m->m_indices.push_back(inverted ? f[1] : f[2]);
    }
    finish(*m);
    return m;
}

// Closed torus around the z axis, outward faces: rings x sides quads.
inline std::shared_ptr<Mesh> torus(float major, float minor, int rings, int sides)
{
    auto m = std::make_shared<Mesh>("torus");
    const float twoPi = 6.28318530718f;
    for (int i = 0; i < rings; ++i) {
        float u = twoPi * i / rings;
        for (int j = 0; j < sides; ++j) {
            float v = twoPi * j / sides;
            float r = major + minor * std::cos(v);
            m->m_vertices.emplace_back(r * std::cos(u), r * std::sin(u), minor * std::sin(v));
        }
    }
    // Both indices wrap, so the last ring meets ring 0 and the last side meets side 0 without
    // repeated points. With 3 rings of 4 sides, at(3, 4) is at(0, 0).
    auto at = [&](int i, int j) { return static_cast<uint32_t>((i % rings) * sides + (j % sides)); };
    for (int i = 0; i < rings; ++i) {
        for (int j = 0; j < sides; ++j) {
            uint32_t a = at(i, j), b = at(i + 1, j), c = at(i + 1, j + 1), d = at(i, j + 1);
            m->m_indices.insert(m->m_indices.end(), {a, b, c, a, c, d});
        }
    }
    finish(*m);
    return m;
}

// Closed UV sphere with outward faces.
inline std::shared_ptr<Mesh> sphere(float radius, int slices, int stacks, const Vector3& centre = Vector3())
{
    auto m = std::make_shared<Mesh>("sphere");
    const float pi = 3.14159265359f;
    m->m_vertices.push_back(centre + Vector3(0, 0, -radius));
    // The poles are single vertices outside this loop. Rings run from 1 to stacks - 1, so stacks
    // must be at least 2 for the caps to have a ring to meet.
    for (int s = 1; s < stacks; ++s) {
        float phi = -pi / 2 + pi * s / stacks;
        for (int k = 0; k < slices; ++k) {
            float theta = 2 * pi * k / slices;
            m->m_vertices.push_back(centre + Vector3(radius * std::cos(phi) * std::cos(theta),
                                                     radius * std::cos(phi) * std::sin(theta), radius * std::sin(phi)));
        }
    }
    m->m_vertices.push_back(centre + Vector3(0, 0, radius));
    const uint32_t top = static_cast<uint32_t>(m->m_vertices.size() - 1);
    // Index 0 is the bottom pole, which shifts the rings by one. With 8 slices and 4 stacks,
    // ring(2, 0) is 9 and top is 25.
    auto ring = [&](int s, int k) { return static_cast<uint32_t>(1 + (s - 1) * slices + (k % slices)); };
    for (int k = 0; k < slices; ++k) {
        m->m_indices.insert(m->m_indices.end(), {0, ring(1, k + 1), ring(1, k)});
        m->m_indices.insert(m->m_indices.end(), {top, ring(stacks - 1, k), ring(stacks - 1, k + 1)});
    }
    // With 2 stacks this loop does not run, and both caps meet at the single ring.
    for (int s = 1; s < stacks - 1; ++s) {
        for (int k = 0; k < slices; ++k) {
            uint32_t a = ring(s, k), b = ring(s, k + 1), c = ring(s + 1, k + 1), d = ring(s + 1, k);
            m->m_indices.insert(m->m_indices.end(), {a, b, c, a, c, d});
        }
    }
    finish(*m);
    return m;
}

// A closed dental-like arch on the platform: a tube of elliptic cross
// section (width w, height h) swept along a horseshoe of half-axes a, b,
// with flat end caps.
inline std::shared_ptr<Mesh> arch(float a = 25.0f, float b = 20.0f, float w = 8.0f, float h = 10.0f,
                                  int steps = 48, int sides = 16)
{
    auto m = std::make_shared<Mesh>("arch");
    const float pi = 3.14159265359f;
    // The tube is open along its length, so it needs steps + 1 rings: the defaults give 49 rings
    // of 16 points.
    for (int i = 0; i <= steps; ++i) {
        float t = pi * i / steps;
        Vector3 c(a * std::cos(t), b * std::sin(t), h / 2);
        // Outward direction of the curve in the plane.
        Vector3 n(b * std::cos(t), a * std::sin(t), 0);
        // Without unit length, w / 2 below would not be the half width.
        n.normalise();
        for (int j = 0; j < sides; ++j) {
            float v = 2 * pi * j / sides;
            m->m_vertices.push_back(c + n * (w / 2 * std::cos(v)) + Vector3(0, 0, h / 2 * std::sin(v)));
        }
    }
    auto at = [&](int i, int j) { return static_cast<uint32_t>(i * sides + (j % sides)); };
    for (int i = 0; i < steps; ++i) {
        for (int j = 0; j < sides; ++j) {
            uint32_t p = at(i, j), q = at(i + 1, j), r = at(i + 1, j + 1), s = at(i, j + 1);
            m->m_indices.insert(m->m_indices.end(), {p, s, r, p, r, q});
        }
    }
    // The end rings are shared with the tube. Each cap runs along its ring against the direction
    // of the tube's triangles, which is why the two ends list their corners in opposite order.
    for (int end = 0; end < 2; ++end) {
        const int i = end ? steps : 0;
        const uint32_t centre = static_cast<uint32_t>(m->m_vertices.size());
        m->m_vertices.push_back(Vector3(end ? -a : a, 0, h / 2));
        for (int j = 0; j < sides; ++j) {
            if (end) {
                m->m_indices.insert(m->m_indices.end(), {centre, at(i, j), at(i, j + 1)});
            } else {
                m->m_indices.insert(m->m_indices.end(), {centre, at(i, j + 1), at(i, j)});
            }
        }
    }
    finish(*m);
    return m;
}

} // namespace testmesh
