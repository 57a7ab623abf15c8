#pragma once

// Grids and meshes made in code for the voxel tests, with brute-force
// counterparts of what the grid computes.

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>

#include "packing3D/PackItem.h"
#include "packing3D/Voxel.h"
#include "zrmesh/Mesh.h"

namespace vtest {

inline bool cell(const packing3D::Voxel& g, int x, int y, int z)
{
    return g.isSet(g.indexOf(x, y, z));
}

inline void set(packing3D::Voxel& g, int x, int y, int z)
{
    g.setCell(g.indexOf(x, y, z));
}

// Each cell set with probability p; the same grid for the same seed.
inline std::shared_ptr<packing3D::PackItem> randomGrid(int X, int Y, int Z, double p, unsigned seed)
{
    auto g = std::make_shared<packing3D::PackItem>();
    g->init(X, Y, Z, 1.0f);
    std::mt19937 rng(seed);
    std::bernoulli_distribution on(p);
    for (int z = 0; z < Z; ++z) {
        for (int y = 0; y < Y; ++y) {
            for (int x = 0; x < X; ++x) {
                if (on(rng)) {
                    set(*g, x, y, z);
                }
            }
        }
    }
    g->calFillRate();
    return g;
}

// Sets the faces of the box of cells [lo, hi] (inclusive); an open side
// (bit 1 -X ... 32 +Z) is left out.
inline void setShell(packing3D::Voxel& g, const int lo[3], const int hi[3], int openSides = 0)
{
    for (int z = lo[2]; z <= hi[2]; ++z) {
        for (int y = lo[1]; y <= hi[1]; ++y) {
            for (int x = lo[0]; x <= hi[0]; ++x) {
                const int c[3] = {x, y, z};
                bool face = false;
                for (int a = 0; a < 3; ++a) {
                    face = face || (c[a] == lo[a] && (openSides & (1 << (2 * a))) == 0) ||
                           (c[a] == hi[a] && (openSides & (1 << (2 * a + 1))) == 0);
                }
                if (face) {
                    set(g, x, y, z);
                }
            }
        }
    }
}

// The walk of the grid's own definition: bit 1 -X, 2 +X, 4 -Y, 8 +Y,
// 16 -Z, 32 +Z where a set cell lies on the line to the edge.
inline int blockedByWalking(const packing3D::Voxel& g, int x, int y, int z)
{
    const int size[3] = {g.sizeX, g.sizeY, g.sizeZ};
    int bitsOut = 0;
    for (int d = 0; d < 6; ++d) {
        const int axis = d / 2;
        const int step = (d & 1) != 0 ? 1 : -1;
        int c[3] = {x, y, z};
        for (c[axis] += step; c[axis] >= 0 && c[axis] < size[axis]; c[axis] += step) {
            if (cell(g, c[0], c[1], c[2])) {
                bitsOut |= 1 << d;
                break;
            }
        }
    }
    return bitsOut;
}

inline int countSet(const packing3D::Voxel& g)
{
    int n = 0;
    for (int64_t i = 0; i < g.cellCount(); ++i) {
        n += g.isSet(i) ? 1 : 0;
    }
    return n;
}

// A dental-like arch: a tube of elliptic cross-section (width w, height h,
// standing on z = 0) swept along half an ellipse with semi-axes a (x) and
// b (y), closed by flat caps: 60 x 55 x 20 mm with the defaults.
// 2 * along * around + 2 * around triangles.
inline std::shared_ptr<zrmesh::Mesh> makeArch(int along, int around, float a = 25.0f, float b = 50.0f,
                                              float w = 10.0f, float h = 20.0f)
{
    auto mesh = std::make_shared<zrmesh::Mesh>("arch");
    const double pi = 3.14159265358979323846;
    mesh->m_vertices.reserve(size_t(along + 1) * around + 2);
    for (int i = 0; i <= along; ++i) {
        const double t = pi * i / along;
        const double cx = a * std::cos(t), cy = b * std::sin(t);
        double nx = b * std::cos(t), ny = a * std::sin(t);
        const double len = std::sqrt(nx * nx + ny * ny);
        nx /= len;
        ny /= len;
        for (int j = 0; j < around; ++j) {
            const double phi = 2.0 * pi * j / around;
            const double r = 0.5 * w * std::cos(phi);
            mesh->m_vertices.emplace_back(float(cx + nx * r), float(cy + ny * r),
                                          float(0.5 * h + 0.5 * h * std::sin(phi)));
        }
    }
    auto ring = [&](int i, int j) { return uint32_t(i * around + (j % around)); };
    for (int i = 0; i < along; ++i) {
        for (int j = 0; j < around; ++j) {
            const uint32_t q[4] = {ring(i, j), ring(i + 1, j), ring(i + 1, j + 1), ring(i, j + 1)};
            mesh->m_indices.insert(mesh->m_indices.end(), {q[0], q[1], q[2], q[0], q[2], q[3]});
        }
    }
    for (int end = 0; end < 2; ++end) {
        const int i = end == 0 ? 0 : along;
        zrmesh::Vector3 centre;
        for (int j = 0; j < around; ++j) {
            centre += mesh->m_vertices[ring(i, j)];
        }
        mesh->m_vertices.push_back(centre / float(around));
        const uint32_t c = uint32_t(mesh->m_vertices.size() - 1);
        for (int j = 0; j < around; ++j) {
            mesh->m_indices.insert(mesh->m_indices.end(), {c, ring(i, j + 1), ring(i, j)});
        }
    }
    mesh->generateNormal();
    mesh->updateBoundingBox();
    return mesh;
}

} // namespace vtest
