/*
 * Builds solids as indexed triangle lists and measures them by signed volume and by matching
 * edges. The builders lay down rings of vertices and join them with quads, and finish then turns
 * the triangles outwards and refreshes normals and bounds. A builder therefore only has to wind
 * its triangles consistently, not outwards. Compound shapes are appended without welding, so they
 * stay separate shells inside one mesh.
 */
#pragma once

// Closed meshes made in code for the plane cut's tests and benchmark.

#include <cmath>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include <zrmesh/Mesh.h>

#include "TestMeshes.h"

namespace cutmesh {

using zrmesh::Mesh;
using zrmesh::Vector3;

constexpr double kPi = 3.14159265358979323846;

// Signed volume in double, so large meshes still compare to 1e-4.
inline double volume(const Mesh& m)
{
    // Adds a . (b x c) per triangle, six times the signed volume of its tetrahedron with the
    // origin. For a closed mesh the parts outside cancel, and the sum is positive when the
    // triangles face outwards.
    double v = 0.0;
    // Written as f + 2 < size because size - 2 would wrap around for an empty list.
    for (size_t f = 0; f + 2 < m.m_indices.size(); f += 3) {
        const Vector3& a = m.m_vertices[m.m_indices[f]];
        const Vector3& b = m.m_vertices[m.m_indices[f + 1]];
        const Vector3& c = m.m_vertices[m.m_indices[f + 2]];
        v += double(a.x) * (double(b.y) * c.z - double(b.z) * c.y) - double(a.y) * (double(b.x) * c.z - double(b.z) * c.x) +
             double(a.z) * (double(b.x) * c.y - double(b.y) * c.x);
    }
    return v / 6.0;
}

// Swapping two corners reverses a triangle. All of them are reversed together, so the mesh must
// already be consistently wound. Normals come after the swap because they depend on the winding.
inline void finish(Mesh& m)
{
    if (volume(m) < 0) {
        for (size_t f = 0; f + 2 < m.m_indices.size(); f += 3) std::swap(m.m_indices[f + 1], m.m_indices[f + 2]);
    }
    m.generateNormal();
    m.updateBoundingBox();
}

// Closed and consistently oriented: every directed edge has its reverse as
// often as itself.
inline bool isClosed(const Mesh& m)
{
    std::unordered_map<uint64_t, int> count;
    for (size_t f = 0; f + 2 < m.m_indices.size(); f += 3) {
        for (int k = 0; k < 3; ++k) {
            // The key packs both indices, start in the high half. An edge 3 to 5 adds one to (3,
            // 5) and takes one from (5, 3); the neighbour's 5 to 3 brings both back to zero. Edges
            // match by index and not by position, so an unwelded mesh counts as open.
            uint64_t a = m.m_indices[f + k], b = m.m_indices[f + (k + 1) % 3];
            ++count[(a << 32) | b];
            --count[(b << 32) | a];
        }
    }
    for (const auto& e : count)
        if (e.second != 0) return false;
    return true;
}

inline void append(Mesh& to, const Mesh& from)
{
    // The offset must be read before the vertices are inserted. The two meshes must be different
    // objects, since the index loop would otherwise walk a list it is growing.
    uint32_t base = static_cast<uint32_t>(to.m_vertices.size());
    to.m_vertices.insert(to.m_vertices.end(), from.m_vertices.begin(), from.m_vertices.end());
    for (uint32_t i : from.m_indices) to.m_indices.push_back(base + i);
    to.generateNormal();
    to.updateBoundingBox();
}

// Splits along the diagonal from a to c. The corners must be given in order around the outline,
// and both triangles keep that direction.
inline void quad(Mesh& m, uint32_t a, uint32_t b, uint32_t c, uint32_t d)
{
    m.m_indices.insert(m.m_indices.end(), {a, b, c, a, c, d});
}

inline std::shared_ptr<Mesh> box(const Vector3& lo, const Vector3& hi) { return testmesh::box(lo, hi); }

inline std::shared_ptr<Mesh> sphere(float radius, int slices, int stacks)
{
    return testmesh::sphere(radius, slices, stacks);
}

// A closed profile (r, z), away from the axis, turned about the z axis.
inline std::shared_ptr<Mesh> revolve(const std::vector<std::pair<float, float>>& profile, int segs)
{
    auto m = std::make_shared<Mesh>("revolved");
    const int n = static_cast<int>(profile.size());
    for (int j = 0; j < segs; ++j) {
        double a = 2 * kPi * j / segs;
        for (const auto& p : profile)
            m->m_vertices.emplace_back(float(p.first * std::cos(a)), float(p.first * std::sin(a)), p.second);
    }
    // Both indices wrap, which closes the ring and the profile without doubled vertices: with 48
    // segments and 4 profile points, at(48, 1) is vertex 1 again.
    auto at = [&](int j, int k) { return static_cast<uint32_t>((j % segs) * n + k % n); };
    for (int j = 0; j < segs; ++j)
        for (int k = 0; k < n; ++k) quad(*m, at(j, k), at(j + 1, k), at(j + 1, k + 1), at(j, k + 1));
    finish(*m);
    return m;
}

inline std::shared_ptr<Mesh> tube(float inner, float outer, float height, int segs)
{
    return revolve({{inner, 0.f}, {outer, 0.f}, {outer, height}, {inner, height}}, segs);
}

inline std::shared_ptr<Mesh> cylinder(float radius, float z0, float z1, int segs)
{
    auto m = std::make_shared<Mesh>("cylinder");
    for (int j = 0; j < segs; ++j) {
        double a = 2 * kPi * j / segs;
        float x = float(radius * std::cos(a)), y = float(radius * std::sin(a));
        m->m_vertices.emplace_back(x, y, z0);
        m->m_vertices.emplace_back(x, y, z1);
    }
    // The rings alternate, bottom at 2j and top at 2j + 1, and the two centres follow them.
    uint32_t bottom = static_cast<uint32_t>(m->m_vertices.size());
    m->m_vertices.emplace_back(0.f, 0.f, z0);
    m->m_vertices.emplace_back(0.f, 0.f, z1);
    for (int j = 0; j < segs; ++j) {
        uint32_t a = 2 * j, b = 2 * ((j + 1) % segs);
        quad(*m, a, b, b + 1, a + 1);
        // The caps run along the rims against the side quad, b to a below and a + 1 to b + 1
        // above, so the shared edges cancel in isClosed.
        m->m_indices.insert(m->m_indices.end(), {bottom, b, a, bottom + 1, a + 1, b + 1});
    }
    finish(*m);
    return m;
}

// The rod has radius 3 inside a bore of 6 and sticks out 2 at both ends, so a level cut through
// the tube gives three nested circles.
inline std::shared_ptr<Mesh> tubeWithRod()
{
    auto m = tube(6.f, 10.f, 20.f, 48);
    append(*m, *cylinder(3.f, -2.f, 22.f, 32));
    return m;
}

// Two boxes 6 apart in x, so a level cut gives two separate outlines.
inline std::shared_ptr<Mesh> twoLegs()
{
    auto m = box(Vector3(0, 0, 0), Vector3(4, 4, 20));
    append(*m, *box(Vector3(10, 0, 0), Vector3(14, 4, 20)));
    return m;
}

// A horseshoe ridge like a dental arch: a rounded profile swept along a
// U-shaped path, closed by fans at both ends. About 2 * rings * sides
// triangles.
inline std::shared_ptr<Mesh> arch(int rings, int sides)
{
    auto m = std::make_shared<Mesh>("arch");
    const double a = 25, b = 22, u0 = kPi * 1.1, u1 = kPi * 1.9;
    for (int i = 0; i < rings; ++i) {
        // Dividing by rings - 1 puts the last ring exactly at u1, so at least two rings are
        // needed.
        double u = u0 + (u1 - u0) * i / (rings - 1);
        double cx = a * std::cos(u), cy = b * std::sin(u) + 20;
        // The derivative of the path, from which the next line gets the unit direction across it.
        double tx = -a * std::sin(u), ty = b * std::cos(u), tl = std::hypot(tx, ty);
        double sx = ty / tl, sy = -tx / tl; // horizontal, across the path
        for (int k = 0; k < sides; ++k) {
            double v = 2 * kPi * k / sides;
            double w = 5 * std::cos(v), h = 6 + 6 * std::sin(v) + 0.8 * std::sin(5 * v) * std::cos(9 * u);
            m->m_vertices.emplace_back(float(cx + sx * w), float(cy + sy * w), float(h));
        }
    }
    // Only k wraps: the profile is a loop, but the path has two ends.
    auto at = [&](int i, int k) { return static_cast<uint32_t>(i * sides + k % sides); };
    for (int i = 0; i + 1 < rings; ++i)
        for (int k = 0; k < sides; ++k) quad(*m, at(i, k), at(i + 1, k), at(i + 1, k + 1), at(i, k + 1));
    // The fans are wound in opposite directions because the side quads run along the first and the
    // last ring in opposite directions.
    for (int end = 0; end < 2; ++end) {
        int i = end ? rings - 1 : 0;
        Vector3 c;
        for (int k = 0; k < sides; ++k) c += m->m_vertices[at(i, k)];
        uint32_t ci = static_cast<uint32_t>(m->m_vertices.size());
        m->m_vertices.push_back(c / float(sides));
        for (int k = 0; k < sides; ++k) {
            if (end)
                m->m_indices.insert(m->m_indices.end(), {ci, at(i, k + 1), at(i, k)});
            else
                m->m_indices.insert(m->m_indices.end(), {ci, at(i, k), at(i, k + 1)});
        }
    }
    finish(*m);
    return m;
}

// The same triangles with every corner a vertex of its own.
inline std::shared_ptr<Mesh> unwelded(const Mesh& in)
{
    // Three vertices per triangle, so a tube of 384 triangles gets 1152. The winding is taken over
    // as it is.
    auto m = std::make_shared<Mesh>("soup");
    for (uint32_t i : in.m_indices) {
        m->m_indices.push_back(static_cast<uint32_t>(m->m_vertices.size()));
        m->m_vertices.push_back(in.m_vertices[i]);
    }
    m->generateNormal();
    m->updateBoundingBox();
    return m;
}

} // namespace cutmesh
