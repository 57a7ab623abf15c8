#include "packing3D/Container.h"

#include <algorithm>
#include <new>

#include "packing3D/PackItem.h"

namespace packing3D {

namespace {

int32_t cellsAlong(float size, float voxelSize)
{
    const float n = voxelSize > 0.0f ? size / voxelSize : 0.0f;
    // Guards the conversion against sizes no int holds.
    if (!(n >= 1.0f)) {
        return 1;
    }
    return n >= 2147483647.0f ? 2147483647 : std::max(1, int32_t(n));
}

} // namespace

Container::Container(float width_, float depth_, float height_, float voxelSize_)
    : width(width_), depth(depth_), height(height_), voxelSize(voxelSize_)
{
    numX = cellsAlong(width, voxelSize);
    numY = cellsAlong(depth, voxelSize);
    numZ = cellsAlong(height, voxelSize);
    const uint64_t cells = uint64_t(numX) * uint64_t(numY) * uint64_t(numZ);
    numCells = uint32_t(cells);
    // A box whose flat indices do not fit the 32-bit cell index, or whose
    // cells cannot be had, keeps no cells; users check the word count.
    if (cells > 0xFFFFFFFFull || uint64_t(numX) * uint64_t(numY) > 0x7FFFFFFFull) {
        return;
    }
    try {
        cellWords.assign(numCells, 0u);
        occupied.assign(numCells, 0);
    } catch (const std::bad_alloc&) {
        cellWords = std::vector<uint32_t>();
        occupied = std::vector<uint8_t>();
    }
}

bool Container::usable() const
{
    return cellWords.size() == uint64_t(numX) * uint64_t(numY) * uint64_t(numZ) && occupied.size() == cellWords.size();
}

void Container::reset()
{
    std::fill(cellWords.begin(), cellWords.end(), 0u);
    std::fill(occupied.begin(), occupied.end(), uint8_t(0));
}

void Container::mark(int id, const PackItem& item, const i32Vec3_t& pos)
{
    const uint32_t word = (uint32_t(id) << 16) | ((uint32_t(item.material) & 0xFu) << 4) | 3u;
    const int64_t layer = int64_t(numX) * numY;
    const int64_t total = int64_t(cellWords.size());
    auto put = [&](int64_t c) {
        cellWords[size_t(c)] = word;
        occupied[size_t(c)] = 1;
    };
    item.forEachSetCell([&](int lx, int ly, int lz, int64_t) {
        const int x = pos.x + lx, y = pos.y + ly, z = pos.z + lz;
        const int64_t c = x + y * int64_t(numX) + z * layer;
        if (x > 0 && y > 0 && z > 0 && x < numX - 1 && y < numY - 1 && z < numZ - 1) {
            for (int dz = -1; dz <= 1; ++dz) {
                for (int dy = -1; dy <= 1; ++dy) {
                    const int64_t r = c + dz * layer + dy * int64_t(numX);
                    put(r - 1);
                    put(r);
                    put(r + 1);
                }
            }
            return;
        }
        // On the box's surface or beyond: each neighbour is clipped per
        // axis, so a border never runs over into another row or layer.
        for (int dz = -1; dz <= 1; ++dz) {
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    if (inside(x + dx, y + dy, z + dz)) {
                        const int64_t n = c + dz * layer + dy * int64_t(numX) + dx;
                        if (n >= 0 && n < total) {
                            put(n);
                        }
                    }
                }
            }
        }
    });
}

} // namespace packing3D
