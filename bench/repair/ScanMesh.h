#pragma once

// The generated scan the repair benchmarks and the peer comparison share.

#include <cmath>
#include <cstdint>
#include <memory>

#include "zrmesh/Mesh.h"

namespace repairbench {

// A closed, bumpy torus of about the requested face count, welded, with
// what scans carry: flipped faces, duplicates, slivers, specks of noise and
// a cut that leaves a border. With holes > 0, that many single quads are
// left out as well, spread along the ring: small holes the automatic repair
// fills, so it adds faces.
inline std::shared_ptr<zrmesh::Mesh> makeScan(size_t faces, size_t holes = 0)
{
    using zrmesh::Vector3;
    auto mesh = std::make_shared<zrmesh::Mesh>("scan");
    const size_t nv = static_cast<size_t>(std::sqrt(static_cast<double>(faces) / 5.0));
    const size_t nu = faces / (2 * nv);
    mesh->m_vertices.reserve(nu * nv + 4096);
    mesh->m_indices.reserve(3 * (2 * nu * nv + 4096));
    const double pi = 3.14159265358979323846;
    for (size_t i = 0; i < nu; ++i) {
        double u = 2 * pi * static_cast<double>(i) / static_cast<double>(nu);
        for (size_t j = 0; j < nv; ++j) {
            double v = 2 * pi * static_cast<double>(j) / static_cast<double>(nv);
            double r = 8.0 + 0.4 * std::sin(7 * u) * std::cos(5 * v) + 0.05 * std::sin(91 * u + 37 * v);
            double ring = 30.0 + r * std::cos(v);
            mesh->m_vertices.emplace_back(static_cast<float>(ring * std::cos(u)), static_cast<float>(ring * std::sin(u)),
                                          static_cast<float>(r * std::sin(v)));
        }
    }
    auto id = [&](size_t i, size_t j) { return static_cast<uint32_t>((i % nu) * nv + (j % nv)); };
    for (size_t i = 0; i < nu; ++i) {
        for (size_t j = 0; j < nv; ++j) {
            // A cut across the ring leaves a strip of border edges.
            if (i == nu / 3 && j < nv / 8) {
                continue;
            }
            // Four-corner holes on the ring's outer middle, away from the cut.
            if (holes > 0 && j == nv / 2 && i % (nu / holes) == nu / holes / 2 && i / (nu / holes) < holes) {
                continue;
            }
            uint32_t a = id(i, j), b = id(i + 1, j), c = id(i + 1, j + 1), d = id(i, j + 1);
            if ((i * 7919 + j * 104729) % 50000 == 1) {
                mesh->m_indices.insert(mesh->m_indices.end(), {a, c, b, a, d, c});
            } else {
                mesh->m_indices.insert(mesh->m_indices.end(), {a, b, c, a, c, d});
            }
            if ((i * 31 + j * 17) % 40000 == 3) {
                mesh->m_indices.insert(mesh->m_indices.end(), {a, c, b});
            }
            if ((i * 13 + j * 71) % 60000 == 5) {
                mesh->m_indices.insert(mesh->m_indices.end(), {a, b, b});
            }
        }
    }
    // Specks: small tetrahedra floating beside the scan.
    for (int k = 0; k < 200; ++k) {
        uint32_t base = static_cast<uint32_t>(mesh->m_vertices.size());
        float x = 60.0f + static_cast<float>(k % 20), y = static_cast<float>(k / 20), s = 0.05f;
        mesh->m_vertices.insert(mesh->m_vertices.end(),
                                {Vector3(x, y, 0), Vector3(x + s, y, 0), Vector3(x, y + s, 0), Vector3(x, y, s)});
        mesh->m_indices.insert(mesh->m_indices.end(), {base, base + 2, base + 1, base, base + 1, base + 3, base,
                                                       base + 3, base + 2, base + 1, base + 2, base + 3});
    }
    mesh->generateNormal();
    mesh->initFacesFlags();
    mesh->updateBoundingBox();
    return mesh;
}

} // namespace repairbench
