#pragma once

// Items and checks shared by the packer and collision tests.

#include <cstdlib>
#include <memory>
#include <vector>

#include "packing3D/PackItem.h"
#include "voxel_fixtures.h"

namespace vtest {

// A solid box of cells.
inline std::shared_ptr<packing3D::PackItem> solidItem(int X, int Y, int Z, float voxelSize = 1.0f, uint16_t id = 0)
{
    auto g = std::make_shared<packing3D::PackItem>();
    g->init(X, Y, Z, voxelSize);
    for (int64_t i = 0; i < g->cellCount(); ++i) {
        g->setCell(i);
    }
    g->calFillRate();
    g->itemId = id;
    return g;
}

// Smallest Chebyshev distance between set cells of two items at their
// packPos; a large number when one has no set cell.
inline int cellGap(const packing3D::PackItem& a, const packing3D::PackItem& b)
{
    int best = 1 << 30;
    a.forEachSetCell([&](int ax, int ay, int az, int64_t) {
        b.forEachSetCell([&](int bx, int by, int bz, int64_t) {
            const int d = std::max({std::abs(a.packPos.x + ax - b.packPos.x - bx),
                                    std::abs(a.packPos.y + ay - b.packPos.y - by),
                                    std::abs(a.packPos.z + az - b.packPos.z - bz)});
            best = std::min(best, d);
        });
    });
    return best;
}

} // namespace vtest
