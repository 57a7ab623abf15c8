/*
 * Finds the first and last set cell along the x, y and z lines of a voxel grid, reading 32 cells
 * at a time. A forward pass fills the firsts and the x lasts, a backward pass the y and z lasts.
 * The tables stay fixed after construction, so a changed grid needs a new object.
 */
#include "LineExtents.h"

#include <algorithm>
#include <climits>

#include "BitCount.h"

namespace packing3D {

// An empty line keeps INT32_MAX and -1, so both comparisons in blockedDirections fail for it. The
// lasts take their size from the firsts, which must stay declared before them.
LineExtents::LineExtents(const Voxel& grid)
    : m_sizeX(grid.sizeX), m_sizeY(grid.sizeY),
      m_xFirst(size_t(grid.sizeY) * grid.sizeZ, INT32_MAX), m_xLast(m_xFirst.size(), -1),
      m_yFirst(size_t(grid.sizeX) * grid.sizeZ, INT32_MAX), m_yLast(m_yFirst.size(), -1),
      m_zFirst(size_t(grid.sizeX) * grid.sizeY, INT32_MAX), m_zLast(m_zFirst.size(), -1)
{
    const int X = grid.sizeX, Y = grid.sizeY, Z = grid.sizeZ;
    const int chunks = (X + 31) / 32;
    // Word-wide passes: a cell is the first of its y (z) line when no row
    // (layer) before it had that x set. Forward for firsts, backward for
    // lasts.
    for (int pass = 0; pass < 2; ++pass) {
        const bool forward = pass == 0;
        std::vector<int32_t>& yEnds = forward ? m_yFirst : m_yLast;
        std::vector<int32_t>& zEnds = forward ? m_zFirst : m_zLast;
        std::vector<uint32_t> seenY(static_cast<size_t>(chunks));
        std::vector<uint32_t> seenZ(size_t(chunks) * Y, 0u);
        for (int zi = 0; zi < Z; ++zi) {
            const int z = forward ? zi : Z - 1 - zi;
            // seenY starts afresh in each layer, while seenZ must last through the pass.
            std::fill(seenY.begin(), seenY.end(), 0u);
            for (int yi = 0; yi < Y; ++yi) {
                const int y = forward ? yi : Y - 1 - yi;
                const size_t row = size_t(y) + size_t(z) * Y;
                const int64_t rowStart = (int64_t(z) * Y + y) * X;
                for (int c = 0; c < chunks; ++c) {
                    const uint32_t w = grid.rowChunk(rowStart, c);
                    if (w == 0u) {
                        continue;
                    }
                    const int x0 = 32 * c;
                    if (forward) {
                        // Bit 31 is the chunk's lowest x: for c = 1, w = 0x50000000 gives 32 + 1 =
                        // 33 and 63 - 28 = 35.
                        m_xFirst[row] = std::min(m_xFirst[row], x0 + __builtin_clz(w));
                        m_xLast[row] = x0 + 31 - __builtin_ctz(w);
                    }
                    forEachBitFromTop(w & ~seenY[size_t(c)],
                                      [&](int k) { yEnds[size_t(x0 + k) + size_t(z) * X] = y; });
                    seenY[size_t(c)] |= w;
                    uint32_t& seen = seenZ[size_t(y) * chunks + c];
                    forEachBitFromTop(w & ~seen, [&](int k) { zEnds[size_t(x0 + k) + size_t(y) * X] = z; });
                    seen |= w;
                }
            }
        }
    }
}

} // namespace packing3D
