#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "packing3D/Voxel.h"

namespace packing3D {

// Entry b holds bit 7 - j of b in byte j: eight cells of a word as bytes.
struct CellBytes {
    uint8_t of[256][8];
    constexpr CellBytes() : of()
    {
        for (int b = 0; b < 256; ++b) {
            for (int j = 0; j < 8; ++j) {
                of[b][j] = uint8_t((b >> (7 - j)) & 1);
            }
        }
    }
};
inline constexpr CellBytes s_cellBytes{};

// The first and last set cell of every axis line of a grid. An empty cell
// sees a set cell towards -X exactly when the first set cell of its x line
// lies below it, so six comparisons replace six walks to the grid's edge.
class LineExtents {
public:
    explicit LineExtents(const Voxel& grid);

    // For an empty cell: bit 1 -X, 2 +X, 4 -Y, 8 +Y, 16 -Z, 32 +Z for each
    // direction in which a set cell lies on the line to the grid's edge.
    uint8_t blockedDirections(int x, int y, int z) const
    {
        const int32_t xi = y + z * m_sizeY;
        const int32_t yi = x + z * m_sizeX;
        const int32_t zi = x + y * m_sizeX;
        return uint8_t((m_xFirst[xi] < x ? 1 : 0) | (m_xLast[xi] > x ? 2 : 0) | (m_yFirst[yi] < y ? 4 : 0) |
                       (m_yLast[yi] > y ? 8 : 0) | (m_zFirst[zi] < z ? 16 : 0) | (m_zLast[zi] > z ? 32 : 0));
    }

    // f(rowStart, blocked, count, set) for every x row of the layers
    // [zBegin, zEnd), in flat-index order: blocked[x] as blockedDirections
    // gives it (for set cells too), count[x] the number of its bits and
    // set[x] 1 for a set cell, 0 else.
    template <typename F>
    void forEachRow(const Voxel& grid, int zBegin, int zEnd, F f) const;

private:
    int32_t m_sizeX;
    int32_t m_sizeY;
    // Per x line (y + z * sizeY), y line (x + z * sizeX), z line (x + y * sizeX).
    std::vector<int32_t> m_xFirst, m_xLast;
    std::vector<int32_t> m_yFirst, m_yLast;
    std::vector<int32_t> m_zFirst, m_zLast;
};

template <typename F>
void LineExtents::forEachRow(const Voxel& grid, int zBegin, int zEnd, F f) const
{
    const int X = m_sizeX, Y = m_sizeY;
    std::vector<uint8_t> blocked(static_cast<size_t>(X)), count(blocked.size());
    std::vector<uint8_t> set((blocked.size() + 31) / 32 * 32);
    for (int z = zBegin; z < zEnd; ++z) {
        const int32_t* yFirst = &m_yFirst[size_t(z) * X];
        const int32_t* yLast = &m_yLast[size_t(z) * X];
        for (int y = 0; y < Y; ++y) {
            const int32_t xFirst = m_xFirst[size_t(y) + size_t(z) * Y];
            const int32_t xLast = m_xLast[size_t(y) + size_t(z) * Y];
            const int32_t* zFirst = &m_zFirst[size_t(y) * X];
            const int32_t* zLast = &m_zLast[size_t(y) * X];
            // Plain loops without branches, so the compiler can vectorise.
            for (int x = 0; x < X; ++x) {
                const int b0 = xFirst < x, b1 = xLast > x, b2 = yFirst[x] < y, b3 = yLast[x] > y,
                          b4 = zFirst[x] < z, b5 = zLast[x] > z;
                blocked[size_t(x)] = uint8_t(b0 | b1 << 1 | b2 << 2 | b3 << 3 | b4 << 4 | b5 << 5);
                count[size_t(x)] = uint8_t(b0 + b1 + b2 + b3 + b4 + b5);
            }
            const int64_t rowStart = (int64_t(z) * Y + y) * X;
            for (int x0 = 0, chunk = 0; x0 < X; x0 += 32, ++chunk) {
                const uint32_t w = grid.rowChunk(rowStart, chunk);
                // Eight cells a lookup; set is padded to whole chunks.
                for (int q = 0; q < 4; ++q) {
                    std::memcpy(&set[size_t(x0 + 8 * q)], s_cellBytes.of[(w >> (24 - 8 * q)) & 0xFFu], 8);
                }
            }
            f(rowStart, blocked.data(), count.data(), set.data());
        }
    }
}

} // namespace packing3D
