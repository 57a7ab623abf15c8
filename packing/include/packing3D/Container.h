#pragma once

#include <cstdint>
#include <vector>

#include "packing3D/Voxel.h"

namespace packing3D {

class PackItem;

// Box of cells that items are packed into or tested against. Cell
// (x, y, z) has the flat index x + y * numX + z * numX * numY.
//
// Cell word: bits 0-1 are 3 for a taken cell, bits 4-7 the material group
// of the item that took it, bits 16-31 the occupant id; 0 = empty.
class Container {
public:
    float width = 0.0f;
    float depth = 0.0f;
    float height = 0.0f;
    int32_t numX = 1;
    int32_t numY = 1;
    int32_t numZ = 1;
    uint32_t numCells = 1;
    float voxelSize = 0.0f;
    std::vector<uint32_t> cellWords;
    // 1 where an item or the one-cell border around one lies.
    std::vector<uint8_t> occupied;

    // Cell counts are the sizes over voxelSize, truncated, at least 1.
    Container(float width, float depth, float height, float voxelSize);

    void reset();
    // False when the cells could not be had (too many for 32-bit indices
    // or no memory); such a box is refused by the packer and the checker.
    bool usable() const;

    int32_t layerSize() const { return numX * numY; }
    size_t indexOf(int x, int y, int z) const { return size_t(x) + size_t(numX) * (size_t(y) + size_t(numY) * size_t(z)); }
    bool inside(int x, int y, int z) const { return x >= 0 && y >= 0 && z >= 0 && x < numX && y < numY && z < numZ; }

    // Marks the item's set cells at pos and a border of one cell around
    // each (clipped to the box) with the word
    // (id << 16) | (material << 4) | 3. A later mark overwrites where
    // borders meet.
    void mark(int id, const PackItem& item, const i32Vec3_t& pos);
};

} // namespace packing3D
