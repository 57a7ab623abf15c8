#pragma once

// The 5 million triangle dental-like arch the support benchmarks run on.
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include <zrmesh/Mesh.h>

namespace bench {

constexpr int kAlong = 5000;  // sections along the arch
constexpr int kAround = 500;  // points around a section: 2 x 5000 x 500 = 5.0 million triangles

// A closed horseshoe tube standing on the platform, 30 mm tall, with a
// row of bumps along its top like teeth; capped at both ends.
inline std::shared_ptr<zrmesh::Mesh> makeArch()
{
    auto mesh = std::make_shared<zrmesh::Mesh>();
    auto& v = mesh->m_vertices;
    auto& idx = mesh->m_indices;
    v.reserve(size_t(kAlong + 1) * kAround + 2);
    idx.reserve(6 * size_t(kAlong) * kAround + 6 * kAround);
    const float pi = 3.14159265f;
    auto centre = [](float t) { return zrmesh::Vector3(25.0f * std::sin(t), 20.0f * std::cos(t), 0.0f); };
    for (int i = 0; i <= kAlong; ++i) {
        const float t = -2.2f + 4.4f * float(i) / float(kAlong);
        zrmesh::Vector3 c = centre(t);
        zrmesh::Vector3 tangent(25.0f * std::cos(t), -20.0f * std::sin(t), 0.0f);
        tangent.normalise();
        const zrmesh::Vector3 side(tangent.y, -tangent.x, 0.0f);
        for (int j = 0; j < kAround; ++j) {
            const float a = 2.0f * pi * float(j) / float(kAround);
            const float teeth = 1.5f * std::sin(40.0f * t) * std::max(0.0f, std::sin(a));
            const float width = 5.0f + 0.5f * std::sin(7.0f * t);
            const float z = 15.0f + (13.0f + teeth) * std::sin(a);
            v.push_back(c + side * (width * std::cos(a)) + zrmesh::Vector3(0, 0, z));
        }
    }
    auto at = [](int i, int j) { return uint32_t(i * kAround + (j % kAround)); };
    for (int i = 0; i < kAlong; ++i)
        for (int j = 0; j < kAround; ++j)
            idx.insert(idx.end(), {at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j), at(i + 1, j + 1), at(i, j + 1)});
    for (int end = 0; end < 2; ++end) {
        const int i = end == 0 ? 0 : kAlong;
        zrmesh::Vector3 sum;
        for (int j = 0; j < kAround; ++j) sum += v[at(i, j)];
        v.push_back(sum / float(kAround));
        const uint32_t hub = uint32_t(v.size() - 1);
        for (int j = 0; j < kAround; ++j) {
            if (end == 0) idx.insert(idx.end(), {hub, at(i, j), at(i, j + 1)});
            else idx.insert(idx.end(), {hub, at(i, j + 1), at(i, j)});
        }
    }
    // Faces outward whichever way the parametrisation turned.
    if (mesh->calcVolume() < 0.0f)
        for (size_t f = 0; f < idx.size(); f += 3) std::swap(idx[f + 1], idx[f + 2]);
    mesh->generateNormal();
    mesh->updateBoundingBox();
    return mesh;
}

} // namespace bench
