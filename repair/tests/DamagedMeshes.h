#pragma once

// Randomly damaged meshes for the tests that compare the repair's results.

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "HoleFixtures.h"
#include "RepairFixtures.h"
#include "zrmesh/Mesh.h"

namespace zrtest {

using zrmesh::Mesh;

// Raw generator words only: the standard's distributions differ between
// libraries, the engine's output does not.
struct Random {
    std::mt19937 gen;
    explicit Random(uint32_t seed) : gen(seed) {}
    uint32_t below(uint32_t n) { return static_cast<uint32_t>(gen() % n); }
    float unit() { return static_cast<float>(gen() >> 8) / 16777216.0f; }
};

// A closed grid box with a bumpy top, then random damage of every kind the
// check grades: flipped, deleted (holes), duplicate and degenerate faces,
// slivers, specks and a triangle poked through the surface.
inline std::shared_ptr<Mesh> damagedMesh(uint32_t seed, int size = 0)
{
    Random r(seed);
    const int n = size > 0 ? size : 6 + static_cast<int>(r.below(10));
    std::shared_ptr<Mesh> mesh = makeGridBox(n, 10.0f + static_cast<float>(r.below(20)));
    for (Vector3& v : mesh->m_vertices) {
        if (v.z > 0.0f) {
            v.z += 0.3f * r.unit();
        }
    }
    const size_t faces = mesh->faceCount();
    std::vector<uint32_t>& ix = mesh->m_indices;
    for (uint32_t k = 0, flips = r.below(6); k < flips; ++k) {
        flipTriangle(*mesh, r.below(static_cast<uint32_t>(faces)));
    }
    for (uint32_t k = 0, dups = r.below(4); k < dups; ++k) {
        size_t f = r.below(static_cast<uint32_t>(faces));
        ix.insert(ix.end(), {ix[3 * f], ix[3 * f + 1], ix[3 * f + 2]});
    }
    for (uint32_t k = 0, degenerate = r.below(4); k < degenerate; ++k) {
        size_t f = r.below(static_cast<uint32_t>(faces));
        ix.insert(ix.end(), {ix[3 * f], ix[3 * f + 1], ix[3 * f + 1]});
    }
    if (r.below(2) == 0) {
        addSliver(*mesh, r.below(static_cast<uint32_t>(faces)), static_cast<int>(r.below(3)),
                          0.2f + 0.5f * r.unit());
    }
    // A triangle through the box's wall cuts the faces it passes.
    if (r.below(3) == 0) {
        uint32_t base = static_cast<uint32_t>(mesh->m_vertices.size());
        float y = 1.0f + 5.0f * r.unit();
        mesh->m_vertices.insert(mesh->m_vertices.end(),
                                {Vector3(-2.0f, y, 2.0f), Vector3(3.0f, y, 2.5f), Vector3(3.0f, y + 1.0f, 3.5f)});
        ix.insert(ix.end(), {base, base + 1, base + 2});
    }
    for (uint32_t k = 0, specks = r.below(5); k < specks; ++k) {
        std::shared_ptr<Mesh> speck = makeTetrahedron(0.05f, Vector3(40.0f + static_cast<float>(k), 0, 0));
        appendMesh(*mesh, *speck);
    }
    std::vector<size_t> removed;
    for (uint32_t k = 0, holes = r.below(4); k < holes; ++k) {
        size_t f = r.below(static_cast<uint32_t>(faces));
        removed.push_back(f);
        if (r.below(2) == 0) {
            removed.push_back(f ^ 1);
        }
    }
    if (!removed.empty()) {
        removeTriangles(*mesh, removed);
    }
    mesh->generateNormal();
    mesh->initFacesFlags();
    mesh->updateBoundingBox();
    return mesh;
}

} // namespace zrtest
