/*
 * Builds the inputs for hollowing tests and measures the meshes that come out. The shape builders
 * fill plain vertex and index lists, number the vertices by a small index lambda, and hand both to
 * makeMesh. The measures work straight from m_vertices and m_indices and keep no state between
 * calls; signedVolume serves pieceVolumes, and pointTriangleDistance serves surfaceDistance. Face
 * winding carries meaning throughout: outward faces give positive volume and a winding number near
 * 1, so a builder that changes its corner order changes what the measures report.
 */
#pragma once

// Shapes and mesh properties for the hollowing tests.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <numeric>
#include <random>
#include <utility>
#include <vector>

#include <zrmesh/Mesh.h>
#include <zrmesh/Vector3.h>

#include "HollowData.h"
#include "TestMeshes.h"
#include "support/ModelInfo.h"
#include "support/Polygon.h"
#include "support/SimpleHollowParam.h"

namespace fixtures {

// The box of the entry is default-constructed, not computed from the mesh or the matrix.
inline support::ModelInfo modelOf(std::shared_ptr<zrmesh::Mesh> mesh,
                                  const zrmesh::Matrix4& matrix = zrmesh::Matrix4::identity)
{
    support::ModelInfo info;
    info.meshes.push_back({std::move(mesh), matrix, zrmesh::AABB()});
    return info;
}

// Sets just these two fields; the others keep what SimpleHollowParam gives them by default.
inline support::SimpleHollowParam hollowParam(float precision, float thickness)
{
    support::SimpleHollowParam p;
    p.precision = precision;
    p.shellThickness = thickness;
    return p;
}

// One poly with one cavity part of the given paths; no paths, no cavity.
inline support::HollowLayer cavityLayer(const support::Paths& paths)
{
    support::HollowLayer layer;
    support::HollowPoly poly;
    // Empty paths still yield a layer with one poly whose parts list is empty, which differs from
    // a layer without polys.
    if (!paths.empty()) {
        support::HollowPart part;
        part.polys = paths;
        part.box = support::Polygon::aabb(paths);
        poly.parts.push_back(part);
    }
    layer.polys.push_back(poly);
    return layer;
}

// A square plate with a square bore through its middle.
inline std::shared_ptr<zrmesh::Mesh> makePlateWithBore(float size, float bore, float height)
{
    // The bore is centred: size 10 and bore 4 give a = 3 and b = 7. The bore must be smaller than
    // the plate, or the inner ring would not lie inside the outer one.
    const float a = (size - bore) / 2.0f;
    const float b = a + bore;
    std::vector<zrmesh::Vector3> v;
    // Outer ring then inner ring, bottom then top.
    const float ring[2][4][2] = {{{0, 0}, {size, 0}, {size, size}, {0, size}}, {{a, a}, {b, a}, {b, b}, {a, b}}};
    for (float z : {0.0f, height})
        for (int r = 0; r < 2; ++r)
            for (int k = 0; k < 4; ++k) v.emplace_back(ring[r][k][0], ring[r][k][1], z);
    // Vertex number by level, ring and corner, matching the push order above. The k % 4 closes the
    // ring, so at(1, 1, 4) is 8 + 4 + 0 = 12, the same vertex as at(1, 1, 0).
    auto at = [](int top, int r, int k) { return uint32_t(top * 8 + r * 4 + (k % 4)); };
    std::vector<uint32_t> idx;
    // Each side adds eight triangles, 32 in all over 16 shared vertices. Sharing them is what
    // makes the plate closed, as no edge is left with one face.
    for (int k = 0; k < 4; ++k) {
        // Outer wall faces out, bore wall faces into the bore.
        idx.insert(idx.end(), {at(0, 0, k), at(0, 0, k + 1), at(1, 0, k + 1), at(0, 0, k), at(1, 0, k + 1), at(1, 0, k)});
        idx.insert(idx.end(), {at(0, 1, k), at(1, 1, k + 1), at(0, 1, k + 1), at(0, 1, k), at(1, 1, k), at(1, 1, k + 1)});
        // Top faces up, bottom faces down.
        idx.insert(idx.end(), {at(1, 0, k), at(1, 0, k + 1), at(1, 1, k + 1), at(1, 0, k), at(1, 1, k + 1), at(1, 1, k)});
        idx.insert(idx.end(), {at(0, 0, k), at(0, 1, k + 1), at(0, 0, k + 1), at(0, 0, k), at(0, 1, k), at(0, 1, k + 1)});
    }
    return makeMesh(std::move(v), std::move(idx));
}

// A dental-like arch: a horseshoe tube of round section around the curve
// (25 sin t, 20 cos t), t in [-2.2, 2.2], at height h, capped flat at both
// ends; teeth add bumps along its top.
struct ArchShape {
    // Radius of the round section; the width of the tube stays twice this even where teeth are
    // added.
    float radius = 5.0f;
    // Height of the centre curve, so with the defaults the underside lies at 6 - 5 = 1.
    float height = 6.0f;
    // Greatest height of a bump above the plain tube; 0 gives a smooth arch.
    float teeth = 0.0f;
    // Number of segments along the curve, which takes along + 1 rings of vertices.
    int along = 160;
    int around = 48;

    // The range stops short of pi on both sides, which leaves the horseshoe open around (0, -20).
    static constexpr float kT0 = -2.2f;
    static constexpr float kT1 = 2.2f;

    // The point lies at z = 0; mesh() adds the height itself.
    static zrmesh::Vector3 centre(float t) { return zrmesh::Vector3(25.0f * std::sin(t), 20.0f * std::cos(t), 0.0f); }

    // Length of the centre curve.
    static double length()
    {
        // Midpoint rule over the speed of the curve, the length of its derivative (25 cos t, -20
        // sin t). The minus sign is dropped because hypot squares it away.
        double sum = 0.0;
        const int steps = 20000;
        for (int i = 0; i < steps; ++i) {
            const double t = kT0 + (kT1 - kT0) * (i + 0.5) / steps;
            sum += std::hypot(25.0 * std::cos(t), 20.0 * std::sin(t)) * (kT1 - kT0) / steps;
        }
        return sum;
    }

    std::shared_ptr<zrmesh::Mesh> mesh() const
    {
        std::vector<zrmesh::Vector3> v;
        std::vector<uint32_t> idx;
        const float pi = 3.14159265f;
        for (int i = 0; i <= along; ++i) {
            const float t = kT0 + (kT1 - kT0) * float(i) / float(along);
            // The derivative of centre() at t, made unit length so that side is a unit vector too
            // and the section stays round.
            zrmesh::Vector3 tangent(25.0f * std::cos(t), -20.0f * std::sin(t), 0.0f);
            tangent.normalise();
            const zrmesh::Vector3 side(tangent.y, -tangent.x, 0.0f);
            for (int j = 0; j < around; ++j) {
                const float a = 2.0f * pi * float(j) / float(around);
                // Twelve t under the absolute value gives a row of separate bumps, and the cube
                // narrows them. The last factor is zero on the lower half of the section, so teeth
                // never change the underside.
                const float bump = teeth * std::pow(std::fabs(std::sin(12.0f * t)), 3.0f) * std::max(0.0f, std::sin(a));
                const float r = radius + bump;
                // Only the vertical term uses r with its bump; the sideways term keeps the plain
                // radius.
                v.push_back(centre(t) + side * (radius * std::cos(a)) + zrmesh::Vector3(0, 0, height + r * std::sin(a)));
            }
        }
        // Wraps j around the ring but not i along the arch, since the two ends are capped instead
        // of joined.
        auto at = [this](int i, int j) { return uint32_t(i * around + (j % around)); };
        for (int i = 0; i < along; ++i)
            for (int j = 0; j < around; ++j)
                idx.insert(idx.end(), {at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j), at(i + 1, j + 1), at(i, j + 1)});
        // Each cap is a fan around a hub at the mean of its end ring. The hubs go in after all the
        // rings, so the numbers from at() stay valid, and the two fans run opposite ways because
        // the caps face opposite ways.
        for (int end = 0; end < 2; ++end) {
            const int i = end == 0 ? 0 : along;
            zrmesh::Vector3 sum(0, 0, 0);
            for (int j = 0; j < around; ++j) sum += v[at(i, j)];
            v.push_back(sum / float(around));
            const uint32_t hub = uint32_t(v.size() - 1);
            for (int j = 0; j < around; ++j) {
                if (end == 0) idx.insert(idx.end(), {hub, at(i, j), at(i, j + 1)});
                else idx.insert(idx.end(), {hub, at(i, j + 1), at(i, j)});
            }
        }
        auto m = makeMesh(std::move(v), std::move(idx));
        // A negative volume means the faces point inwards. Swapping two corners of every face
        // turns them all over, and the normals are then generated again for the new order.
        if (m->calcVolume() < 0.0f) {
            for (size_t f = 0; f < m->m_indices.size(); f += 3) std::swap(m->m_indices[f + 1], m->m_indices[f + 2]);
            m->generateNormal();
        }
        return m;
    }
};

// A sphere of radius r with smooth random bumps, seeded, standing on its
// south pole at the origin's level minus r: a lumpy blob of 2 x nu x (nv - 1)
// faces, wound outwards.
inline std::shared_ptr<zrmesh::Mesh> makeNoisyBlob(unsigned seed, int nu, int nv, float r)
{
    // A seed repeats its blob within one standard library, but the standard does not fix the
    // values that the distributions draw.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> angle(0.0f, 6.283f);
    // Six waves of less than 0.15 each add up to less than 0.9, so the radius stays above 0.1 r
    // and the surface cannot pass through the centre.
    std::uniform_real_distribution<float> amplitude(0.0f, 0.15f);
    float phase[6], freq[6], amp[6];
    // All draws come from one generator, so changing their order or number changes the blob of
    // each seed.
    for (int i = 0; i < 6; ++i) {
        phase[i] = angle(rng);
        // Whole frequencies from 1 to 5 make each wave meet itself after a full turn, which leaves
        // no step where phi wraps.
        freq[i] = float(1 + rng() % 5);
        amp[i] = amplitude(rng);
    }
    std::vector<zrmesh::Vector3> v;
    std::vector<uint32_t> idx;
    const float pi = 3.14159265f;
    // The south pole is vertex 0, the rings 1 to nv - 1 follow, and the north pole comes last. The
    // poles carry no bumps.
    v.emplace_back(0.0f, 0.0f, -r);
    for (int i = 1; i < nv; ++i) {
        const float th = pi * float(i) / float(nv);
        for (int j = 0; j < nu; ++j) {
            const float phi = 2.0f * pi * float(j) / float(nu);
            float radius = r;
            for (int k = 0; k < 6; ++k)
                radius += r * amp[k] * std::sin(freq[k] * phi + phase[k]) * std::sin(float(k % 3 + 1) * th + phase[(k + 1) % 6]);
            v.emplace_back(radius * std::sin(th) * std::cos(phi), radius * std::sin(th) * std::sin(phi),
                           -radius * std::cos(th));
        }
    }
    v.emplace_back(0.0f, 0.0f, r);
    // Ring i starts after the pole and the i - 1 rings below it: with nu = 8, at(2, 3) is 1 + 8 +
    // 3 = 12.
    auto at = [nu](int i, int j) { return uint32_t(1 + (i - 1) * nu + (j % nu)); };
    for (int j = 0; j < nu; ++j) idx.insert(idx.end(), {0u, at(1, j + 1), at(1, j)});
    for (int i = 1; i < nv - 1; ++i)
        for (int j = 0; j < nu; ++j)
            idx.insert(idx.end(), {at(i, j), at(i, j + 1), at(i + 1, j + 1), at(i, j), at(i + 1, j + 1), at(i + 1, j)});
    const uint32_t top = uint32_t(v.size() - 1);
    for (int j = 0; j < nu; ++j) idx.insert(idx.end(), {top, at(nv - 1, j), at(nv - 1, j + 1)});
    auto m = makeMesh(std::move(v), std::move(idx));
    if (m->calcVolume() < 0.0f) {
        for (size_t f = 0; f < m->m_indices.size(); f += 3) std::swap(m->m_indices[f + 1], m->m_indices[f + 2]);
        m->generateNormal();
    }
    return m;
}

// Every directed edge is matched by exactly one reverse edge, no face repeats
// a corner, and every vertex is used.
inline bool closedAndOriented(const zrmesh::Mesh& mesh)
{
    // Counts directed edges, so two neighbouring faces with matching winding use their common edge
    // once in each direction.
    std::map<std::pair<uint32_t, uint32_t>, int> edges;
    std::vector<bool> used(mesh.m_vertices.size(), false);
    for (size_t f = 0; f + 2 < mesh.m_indices.size(); f += 3) {
        for (int k = 0; k < 3; ++k) {
            const uint32_t a = mesh.m_indices[f + k];
            const uint32_t b = mesh.m_indices[f + (k + 1) % 3];
            // Also catches an index beyond the vertex list before it is used to write into used.
            if (a == b || a >= used.size()) return false;
            used[a] = true;
            // A second use of the same direction means a face turned the wrong way or more than
            // two faces on one edge.
            if (++edges[{a, b}] > 1) return false;
        }
    }
    for (const auto& e : edges)
        if (edges.count({e.first.second, e.first.first}) == 0) return false;
    return std::all_of(used.begin(), used.end(), [](bool u) { return u; });
}

// Vertices minus edges plus faces, with edges taken as 3/2 of the faces, which holds only for a
// closed mesh. A sphere-like piece gives 2; the bored plate gives 16 - 48 + 32 = 0. Unused
// vertices would be counted, so closedAndOriented should hold first.
inline long eulerCharacteristic(const zrmesh::Mesh& mesh)
{
    const long faces = long(mesh.m_indices.size() / 3);
    return long(mesh.m_vertices.size()) - faces * 3 / 2 + faces;
}

// Here f is a face number, not an offset into m_indices.
inline zrmesh::Vector3 corner(const zrmesh::Mesh& mesh, size_t f, int k)
{
    return mesh.m_vertices[mesh.m_indices[3 * f + k]];
}

// Sums the signed tetrahedra between the origin and each face, so the parts outside the mesh
// cancel. Cavity walls that face into the cavity count as negative volume. The sum runs in double
// to keep small differences.
inline double signedVolume(const zrmesh::Mesh& mesh)
{
    double sum = 0.0;
    for (size_t f = 0; f < mesh.m_indices.size() / 3; ++f) {
        const zrmesh::Vector3 a = corner(mesh, f, 0), b = corner(mesh, f, 1), c = corner(mesh, f, 2);
        sum += (double(a.x) * (double(b.y) * c.z - double(b.z) * c.y) - double(a.y) * (double(b.x) * c.z - double(b.z) * c.x) +
                double(a.z) * (double(b.x) * c.y - double(b.y) * c.x)) /
               6.0;
    }
    return sum;
}

inline double surfaceArea(const zrmesh::Mesh& mesh)
{
    double sum = 0.0;
    for (size_t f = 0; f < mesh.m_indices.size() / 3; ++f)
        sum += 0.5 * double((corner(mesh, f, 1) - corner(mesh, f, 0)).crossProduct(corner(mesh, f, 2) - corner(mesh, f, 0)).length());
    return sum;
}

// Signed volume of each connected piece (by shared vertices).
inline std::vector<double> pieceVolumes(const zrmesh::Mesh& mesh)
{
    // Union-find over the vertices, where each one starts as its own piece.
    std::vector<uint32_t> parent(mesh.m_vertices.size());
    std::iota(parent.begin(), parent.end(), 0u);
    // Follows the parents to the root and shortens the path on the way, which is why it writes to
    // parent.
    auto find = [&](uint32_t x) {
        while (parent[x] != x) x = parent[x] = parent[parent[x]];
        return x;
    };
    for (size_t f = 0; f + 2 < mesh.m_indices.size(); f += 3)
        for (int k = 1; k < 3; ++k) parent[find(mesh.m_indices[f + k])] = find(mesh.m_indices[f]);
    // Keyed by root vertex, so the volumes come in the order of those numbers, not by size.
    // Vertices without a face make no piece.
    std::map<uint32_t, zrmesh::Mesh> pieces;
    for (size_t f = 0; f + 2 < mesh.m_indices.size(); f += 3) {
        zrmesh::Mesh& piece = pieces[find(mesh.m_indices[f])];
        for (int k = 0; k < 3; ++k) {
            // Corners are copied without sharing, which is enough for signedVolume but would not
            // pass closedAndOriented.
            piece.m_indices.push_back(uint32_t(piece.m_vertices.size()));
            piece.m_vertices.push_back(mesh.m_vertices[mesh.m_indices[f + k]]);
        }
    }
    std::vector<double> volumes;
    for (const auto& p : pieces) volumes.push_back(signedVolume(p.second));
    return volumes;
}

// Distance from p to the triangle (a, b, c).
inline double pointTriangleDistance(const zrmesh::Vector3& p, const zrmesh::Vector3& a, const zrmesh::Vector3& b,
                                    const zrmesh::Vector3& c)
{
    using V = std::array<double, 3>;
    auto sub = [](V x, V y) { return V{x[0] - y[0], x[1] - y[1], x[2] - y[2]}; };
    auto dot = [](V x, V y) { return x[0] * y[0] + x[1] * y[1] + x[2] * y[2]; };
    const V P{p.x, p.y, p.z}, A{a.x, a.y, a.z}, B{b.x, b.y, b.z}, C{c.x, c.y, c.z};
    // Closest point on a triangle (Ericson, Real-Time Collision Detection).
    const V ab = sub(B, A), ac = sub(C, A), ap = sub(P, A);
    auto dist = [&](V q) { V d = sub(P, q); return std::sqrt(dot(d, d)); };
    auto along = [](V o, V e, double t) { return V{o[0] + e[0] * t, o[1] + e[1] * t, o[2] + e[2] * t}; };
    // These products tell which region p projects into: a corner, an edge or the inside. Corners
    // and edges are tested first.
    const double d1 = dot(ab, ap), d2 = dot(ac, ap);
    if (d1 <= 0 && d2 <= 0) return dist(A);
    const V bp = sub(P, B);
    const double d3 = dot(ab, bp), d4 = dot(ac, bp);
    if (d3 >= 0 && d4 <= d3) return dist(B);
    const double vc = d1 * d4 - d3 * d2;
    // Nearest to edge AB. For A (0,0,0), B (4,0,0), C (0,4,0) and p (1,-3,0), d1 = 4, d3 = -12 and
    // vc = -192, so the edge fraction is 4 / 16 and the distance from (1,0,0) is 3.
    if (vc <= 0 && d1 >= 0 && d3 <= 0) return dist(along(A, ab, d1 / (d1 - d3)));
    const V cp = sub(P, C);
    const double d5 = dot(ab, cp), d6 = dot(ac, cp);
    if (d6 >= 0 && d5 <= d6) return dist(C);
    const double vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0) return dist(along(A, ac, d2 / (d2 - d6)));
    const double va = d3 * d6 - d5 * d4;
    if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0)
        return dist(along(B, sub(C, B), (d4 - d3) / ((d4 - d3) + (d5 - d6))));
    // No corner or edge took the point, so the three weights are scaled to add up to 1.
    const double denom = 1.0 / (va + vb + vc);
    const V q = along(along(A, ab, vb * denom), ac, vc * denom);
    return dist(q);
}

// Distance from p to the mesh surface and whether that nearest point lies
// above p (the surface over p is a roof).
inline std::pair<double, bool> surfaceDistance(const zrmesh::Mesh& mesh, const zrmesh::Vector3& p)
{
    // The mesh needs at least one face, since face 0 is read at the end even if nothing was
    // nearer.
    double best = 1e30;
    size_t bestFace = 0;
    for (size_t f = 0; f < mesh.m_indices.size() / 3; ++f) {
        const zrmesh::Vector3 a = corner(mesh, f, 0), b = corner(mesh, f, 1), c = corner(mesh, f, 2);
        // No nearer than its box: most faces are skipped by that alone.
        auto gap = [](float q, float x, float y, float z) {
            return std::max({0.0f, std::min({x, y, z}) - q, q - std::max({x, y, z})});
        };
        const double gx = gap(p.x, a.x, b.x, c.x), gy = gap(p.y, a.y, b.y, c.y), gz = gap(p.z, a.z, b.z, c.z);
        // The box gap is a lower bound of the true distance, so a skipped face cannot be nearer.
        // Along one axis, a face from 2 to 5 has gap 1 for q = 1 and gap 0 for q = 3.
        if (gx * gx + gy * gy + gz * gz >= best * best) continue;
        const double d = pointTriangleDistance(p, a, b, c);
        if (d < best) {
            best = d;
            bestFace = f;
        }
    }
    // The flag compares p with the mean height of the nearest face's three corners.
    const float faceZ = (corner(mesh, bestFace, 0).z + corner(mesh, bestFace, 1).z + corner(mesh, bestFace, 2).z) / 3;
    return {best, faceZ > p.z};
}

// Generalised winding number: about 1 inside a closed outward mesh, 0 outside.
inline double windingNumber(const zrmesh::Mesh& mesh, const zrmesh::Vector3& p)
{
    double sum = 0.0;
    for (size_t f = 0; f < mesh.m_indices.size() / 3; ++f) {
        const zrmesh::Vector3 a = corner(mesh, f, 0) - p, b = corner(mesh, f, 1) - p, c = corner(mesh, f, 2) - p;
        const double la = a.length(), lb = b.length(), lc = c.length();
        // The solid angle of the face seen from p is twice atan2(det, div). Using atan2 keeps the
        // angle right when div is negative, as for a face close to p.
        const double det = a.dotProduct(b.crossProduct(c));
        const double div = la * lb * lc + a.dotProduct(b) * lc + b.dotProduct(c) * la + c.dotProduct(a) * lb;
        sum += 2.0 * std::atan2(det, div);
    }
    // A full sphere is 4 pi. Inside a cavity whose walls face into it, the outer shell's 1 and the
    // cavity's -1 cancel to 0.
    return sum / (4.0 * 3.14159265358979);
}

} // namespace fixtures
