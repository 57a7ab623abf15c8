#pragma once

#include <cstdint>
#include <string>

namespace packing3D {

// Material group number as kept in cells (four bits).
using MaterialType = uint8_t;

// A run of up to 16 cells of an item along one axis.
struct itemBit16_t {
    int32_t cellNum = 0;
    // Cell k of the run is bit 15 - k.
    uint32_t mask = 0;
    // Container flat index of the run's first cell relative to packPos.
    int32_t offset = 0;
};

// Where the best pass put one item.
struct packResult_t {
    int32_t itemId = 0;
    // Grid origin in mm.
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    // The item's totalRotMatrix, row by row.
    float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

struct packProgress_t {
    float progress = 0.0f;
    int32_t iteration = 0;
    int32_t itemNo = 0;
};

using packProgressCallback = void (*)(packProgress_t, void*);

// Material list record; the packer hands its list out and adds nothing.
struct packmaterial_t {
    int32_t material = 0;
    std::string name;
};

enum PACKORDER : int {
    // Runs along y; the overlap test reads cells numX apart.
    PACK_ORDER_Y = 1,
    // Column by column over the floor: x outer, y inner.
    PACK_ORDER_COLUMNS = 5,
};

} // namespace packing3D
