#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "zrmesh/Matrix4.h"
#include "zrmesh/Vector3.h"

namespace packing3D {

// Cell coordinates.
struct i32Vec3_t {
    int32_t x = 0;
    int32_t y = 0;
    int32_t z = 0;
};

// One cell of a blind-hole flood fill with the hole's open direction
// (1 -X, 2 +X, 4 -Y, 8 +Y, 16 -Z, 32 +Z).
struct blindHole_t {
    int32_t x = 0;
    int32_t y = 0;
    int32_t z = 0;
    uint8_t openDir = 0;
};

// A 2-D projection of a grid: cell (row r, column c) at r * cols + c.
// axis 0 is the XY plane, 1 YZ, 2 XZ.
struct voxelProject_t {
    int32_t rows = 0;
    int32_t cols = 0;
    int32_t axis = 0;
    int32_t area = 0;
    int32_t count = 0;
    float aspect = 0.0f;
    float fillRate = 0.0f;
    zrmesh::Vector3 centroid;
    std::vector<uint8_t> cells;
};

// Occupancy grid of one object: sizeX x sizeY x sizeZ cubic cells of edge
// voxelSize, one bit each. Cell (x, y, z) has the flat index
// x + y * sizeX + z * sizeX * sizeY and is bit (31 - i % 32) of word i / 32,
// so the first cell of a word is its top bit: the packer and the collision
// test compare runs of cells a word at a time and rely on this layout.
class Voxel {
public:
    enum ROT_AXIS : int { ROT_X = 0, ROT_Y = 1, ROT_Z = 2 };

    static constexpr uint8_t SET_CELL_DEGREE = 128;

    int32_t sizeX = 0;
    int32_t sizeY = 0;
    int32_t sizeZ = 0;
    float voxelSize = 0.0f;
    float fillRate = 0.0f;
    // The turn of the last rotate call.
    zrmesh::Matrix4 rotMatrix;
    int32_t bitCount = 0;
    size_t wordCount = 0;
    // Filled blind-hole cells per open direction (-X, +X, -Y, +Y, -Z, +Z).
    int64_t blindHoleVolume[6] = {0, 0, 0, 0, 0, 0};
    zrmesh::Vector3 blindHoleDir;
    // 128 for a set cell, else 0, 1, 2 or 6 (see getFreeDegree).
    std::vector<uint8_t> freeDegree;
    int32_t freeDegreeKinds = 0;
    // The halves YZ of low x, YZ of high x, XY of high z, XY of low z,
    // XZ of low y, XZ of high y, then the full XY, YZ and XZ projections.
    // The middle slice belongs to both halves.
    voxelProject_t projects[9];
    std::vector<uint32_t> bits;
    uint16_t itemId = 0;

    Voxel() = default;
    virtual ~Voxel() = default;
    Voxel(const Voxel&) = default;
    Voxel& operator=(const Voxel&) = default;

    // Sizes the grid to zeroed words with one spare word after the last
    // cell, so a run read ending at the last cell may touch the next word.
    // False, with the old words gone, when they cannot be had (negative
    // sizes, more cells than 32-bit indices reach, or no memory).
    bool init(int sizeX, int sizeY, int sizeZ, float voxelSize);

    int64_t cellCount() const { return int64_t(sizeX) * sizeY * sizeZ; }
    bool isSet(int64_t index) const { return (bits[size_t(index >> 5)] & (0x80000000u >> (index & 31))) != 0; }
    void setCell(int64_t index) { bits[size_t(index >> 5)] |= 0x80000000u >> (index & 31); }
    int64_t indexOf(int x, int y, int z) const { return x + int64_t(sizeX) * (y + int64_t(sizeY) * z); }

    void calFillRate();

    // Quarter turns (90, 180, 270 degrees) about an axis; any other angle
    // only resets rotMatrix. Bits and free degrees travel with their cells.
    void rotate(ROT_AXIS axis, int angle);
    // Rebuilds the bits (and the free degrees, when they hold one byte per
    // cell) through map(x, y, z) -> new flat index. The sizes are left to
    // the caller.
    template <typename IndexMap>
    void rotTable(IndexMap map);

    void calProject();
    void calProjectFromHalf(voxelProject_t& out, const voxelProject_t& a, const voxelProject_t& b, int axis);

    // count (1 to 32) cells from start on, cell start in the top bit.
    uint32_t getBitCnt(int start, int count) const
    {
        assert(start >= 0 && count >= 1 && count <= 32);
        const size_t word = size_t(start) >> 5;
        const int offset = start & 31;
        uint32_t run = bits[word] << offset;
        // A run ending on the word boundary takes nothing from the next word.
        if (offset + count > 32) {
            assert(word + 1 < bits.size());
            run |= bits[word + 1] >> (32 - offset);
        }
        return count == 32 ? run : run & ~(0xFFFFFFFFu >> count);
    }
    // Cells 32 * chunk ... of the x row starting at flat index rowStart, the
    // first in the top bit (up to 32, fewer at the row's end).
    uint32_t rowChunk(int64_t rowStart, int chunk) const
    {
        const int x0 = chunk * 32;
        return getBitCnt(int(rowStart + x0), sizeX - x0 < 32 ? sizeX - x0 : 32);
    }

    // Rewrites the bits y fastest (y + x * sizeY + z * sizeX * sizeY) and
    // hands the x-fastest words back; restore puts them back.
    void convertVoxelTable2YXZ(std::vector<uint32_t>& saved);
    void restoreVoxelTable2YXZ(std::vector<uint32_t>& saved);

    // Makes the surface shell solid: enclosed cells and small blind holes
    // are set; counts, free degrees and projections are recomputed. False
    // (grid unchanged) only when memory runs out.
    bool fillInner(bool unused);
    // codes: one open-direction code per cell; bit 7 marks visited cells.
    void fillBlindHole(std::vector<uint8_t>& codes);
    void getFreeDegree();
    // 128 for set cells, 6 for every empty one.
    void getFreeDegree2();

    // Flood fill of one blind hole in the plane across its open direction;
    // out gets the flat indices, the seed first.
    void searchAdjBlind(const blindHole_t& seed, std::vector<uint8_t>& codes, std::vector<int>& out);
    void searchAdjYZ(const blindHole_t& seed, std::vector<uint8_t>& codes, std::vector<int>& out);
    void searchAdjZX(const blindHole_t& seed, std::vector<uint8_t>& codes, std::vector<int>& out);
    void searchAdjXY(const blindHole_t& seed, std::vector<uint8_t>& codes, std::vector<int>& out);

    // f(x, y, z, flat index) for every set cell, in flat-index order.
    template <typename F>
    void forEachSetCell(F f) const;

protected:
    // rotate; false, with the grid unchanged, when memory runs out.
    bool rotateGrid(ROT_AXIS axis, int angle);

private:
    void searchAdjPlane(const blindHole_t& seed, std::vector<uint8_t>& codes, std::vector<int>& out, int axisA,
                        int axisB);
};

template <typename IndexMap>
void Voxel::rotTable(IndexMap map)
{
    const int64_t n = cellCount();
    std::vector<uint32_t> turned(bits.size(), 0u);
    const bool moveDegrees = int64_t(freeDegree.size()) == n;
    std::vector<uint8_t> degrees(moveDegrees ? size_t(n) : 0);
    int64_t i = 0;
    for (int z = 0; z < sizeZ; ++z) {
        for (int y = 0; y < sizeY; ++y) {
            for (int x = 0; x < sizeX; ++x, ++i) {
                const int64_t j = map(x, y, z);
                if (moveDegrees) {
                    degrees[size_t(j)] = freeDegree[size_t(i)];
                }
                if (isSet(i)) {
                    turned[size_t(j >> 5)] |= 0x80000000u >> (j & 31);
                }
            }
        }
    }
    bits.swap(turned);
    if (moveDegrees) {
        freeDegree.swap(degrees);
    }
}

template <typename F>
void Voxel::forEachSetCell(F f) const
{
    int64_t rowStart = 0;
    for (int z = 0; z < sizeZ; ++z) {
        for (int y = 0; y < sizeY; ++y, rowStart += sizeX) {
            for (int x0 = 0; x0 < sizeX; x0 += 32) {
                uint32_t w = rowChunk(rowStart, x0 / 32);
                while (w != 0u) {
                    const int k = __builtin_clz(w);
                    w &= ~(0x80000000u >> k);
                    f(x0 + k, y, z, rowStart + x0 + k);
                }
            }
        }
    }
}

} // namespace packing3D
