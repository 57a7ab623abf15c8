#pragma once

#include <cmath>
#include <memory>
#include <vector>

#include <zrmesh/Mesh.h>
#include <zrmesh/Vector2.h>

namespace dentalscan {

using zrmesh::Mesh;
using zrmesh::Vector2;
using zrmesh::Vector3;

// Counter-clockwise regular polygon of radius r.
inline std::vector<Vector2> polygon(int n, float r)
{
    std::vector<Vector2> out;
    for (int i = 0; i < n; ++i) {
        const double a = 2.0 * M_PI * i / n;
        out.emplace_back(float(r * std::cos(a)), float(r * std::sin(a)));
    }
    return out;
}

// Counter-clockwise square of the given side around the origin with
// perSide points on each side.
inline std::vector<Vector2> square(float side, int perSide)
{
    const float h = side / 2.0f, step = side / float(perSide);
    std::vector<Vector2> out;
    for (int i = 0; i < perSide; ++i) out.emplace_back(-h + step * float(i), -h);
    for (int i = 0; i < perSide; ++i) out.emplace_back(h, -h + step * float(i));
    for (int i = 0; i < perSide; ++i) out.emplace_back(h - step * float(i), h);
    for (int i = 0; i < perSide; ++i) out.emplace_back(-h, h - step * float(i));
    return out;
}

// An open scan: a height field over a star-shaped outline around centre,
// rings scaled copies of the outline, z = centre.z + h (1 - s^2) at the
// fraction s of the outline, so the rim lies at centre.z. Outward faces up;
// hanging (h < 0) the surface faces down and the open side is at the top.
// Appended to the mesh, so several scans can share one.
inline void addScan(Mesh& m, const std::vector<Vector2>& outline, const Vector3& centre, float h, int rings)
{
    const uint32_t first = uint32_t(m.m_vertices.size());
    const uint32_t n = uint32_t(outline.size());
    m.m_vertices.emplace_back(centre.x, centre.y, centre.z + h);
    for (int k = 1; k <= rings; ++k) {
        const float s = float(k) / float(rings);
        for (const Vector2& p : outline) {
            m.m_vertices.emplace_back(centre.x + p.x * s, centre.y + p.y * s, centre.z + h * (1.0f - s * s));
        }
    }
    const bool down = h < 0.0f;
    auto face = [&](uint32_t a, uint32_t b, uint32_t c) {
        m.m_indices.insert(m.m_indices.end(), {a, down ? c : b, down ? b : c});
    };
    auto at = [&](int k, uint32_t i) { return first + 1 + uint32_t(k - 1) * n + i % n; };
    for (uint32_t i = 0; i < n; ++i) {
        face(first, at(1, i), at(1, i + 1));
    }
    for (int k = 1; k < rings; ++k) {
        for (uint32_t i = 0; i < n; ++i) {
            face(at(k, i), at(k + 1, i), at(k + 1, i + 1));
            face(at(k, i), at(k + 1, i + 1), at(k, i + 1));
        }
    }
}

inline std::shared_ptr<Mesh> scan(const std::vector<Vector2>& outline, const Vector3& centre, float h, int rings)
{
    auto m = std::make_shared<Mesh>("jaw");
    addScan(*m, outline, centre, h, rings);
    m->generateNormal();
    m->updateBoundingBox();
    return m;
}

// Drops the fan around the scan's top: a small inner rim.
inline void openTop(Mesh& m, size_t outlineSize)
{
    m.m_indices.erase(m.m_indices.begin(), m.m_indices.begin() + long(3 * outlineSize));
    m.generateNormal();
}

} // namespace dentalscan
