/*
 * Stores a box of cells one bit each and derives from the bits what packing needs: quarter turns,
 * projections, open directions of empty cells, and the filling of cavities and small blind holes.
 * Flat indices run x first, then y, then z; cell i is bit 31 - i % 32 of word i / 32. Filling
 * codes the cells from the untouched grid, sets enclosed ones, then holes open on one side, and
 * last renews degrees and projections from the finished bits. Those results are built aside and
 * moved in at the end.
 */
#include "packing3D/Voxel.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <utility>

#include "BitCount.h"
#include "Guarded.h"
#include "LineExtents.h"
#include "zrmesh/Parallel.h"

namespace packing3D {

namespace {

// Cells a grid may hold: flat indices are 32-bit ints.
constexpr int64_t MAX_CELLS = INT32_MAX;
// Code of an enclosed cell during fillInner's scan (open directions use
// bits 0 to 5, visited cells bit 7).
constexpr uint8_t ENCLOSED = 64;

// Puts a projection's mean row and column back on the grid's axes, in cells; the axis looked along
// gets 0. For axis 1, mean row 4 and mean column 2 give (0, 2, 4).
zrmesh::Vector3 centroidOf(int axis, float meanRow, float meanCol)
{
    switch (axis) {
    case 0: // XY: rows y, columns x
        return zrmesh::Vector3(meanCol, meanRow, 0.0f);
    case 1: // YZ: rows z, columns y
        return zrmesh::Vector3(0.0f, meanCol, meanRow);
    default: // XZ: rows x, columns z
        return zrmesh::Vector3(meanRow, 0.0f, meanCol);
    }
}

// The sums are 64-bit because they outgrow 32 bits long before the count does: a full 2000 x 2000
// projection has 4,000,000 cells but a row sum of 3,998,000,000.
struct CellSums {
    int32_t count = 0;
    int64_t rows = 0;
    int64_t cols = 0;
};

CellSums sumCells(const voxelProject_t& p)
{
    CellSums s;
    size_t k = 0;
    for (int r = 0; r < p.rows; ++r) {
        for (int c = 0; c < p.cols; ++c, ++k) {
            if (p.cells[k] != 0) {
                ++s.count;
                s.rows += r;
                s.cols += c;
            }
        }
    }
    return s;
}

// Clears every cell, since the XY and XZ halves are later written only where a cell is set. The
// centroid is left alone, which projectHalves relies on for empty halves.
void shapeProjection(voxelProject_t& p, int rows, int cols, int axis)
{
    p.rows = rows;
    p.cols = cols;
    p.axis = axis;
    p.count = 0;
    p.cells.assign(size_t(rows) * size_t(cols), 0);
}

// The six halves into p[0..5], full projections left to the caller. Any
// set cell on a line sets the projection cell, the same as looking for
// the first one along it; rows of 32 cells are ORed a word at a time.
void projectHalves(const Voxel& g, voxelProject_t (&p)[9])
{
    const int X = g.sizeX, Y = g.sizeY, Z = g.sizeZ;
    // The middle layer belongs to both halves: with X = 10, hx is 5, the low half covers x 0 to 5
    // and the high half 5 to 9.
    const int hx = X / 2, hy = Y / 2, hz = Z / 2;
    shapeProjection(p[0], Z, Y, 1);
    shapeProjection(p[1], Z, Y, 1);
    shapeProjection(p[2], Y, X, 0);
    shapeProjection(p[3], Y, X, 0);
    shapeProjection(p[4], X, Z, 2);
    shapeProjection(p[5], X, Z, 2);
    // Rounded up, so a row of 70 cells takes 3 chunks. Bits past the row's end must be clear in
    // rowChunk's result, or the x indices below would run past X.
    const int chunks = (X + 31) / 32;
    // Per (y, chunk): the x cells seen in the high and the low z half.
    std::vector<uint32_t> xyHigh(size_t(chunks) * Y, 0u), xyLow(xyHigh.size(), 0u);
    std::vector<uint32_t> xzLow(static_cast<size_t>(chunks)), xzHigh(xzLow.size());
    for (int z = 0; z < Z; ++z) {
        std::fill(xzLow.begin(), xzLow.end(), 0u);
        std::fill(xzHigh.begin(), xzHigh.end(), 0u);
        for (int y = 0; y < Y; ++y) {
            const int64_t rowStart = (int64_t(z) * Y + y) * X;
            // With these starting values an empty row fails both half tests below, even when hx is
            // 0.
            int first = INT32_MAX, last = -1;
            for (int c = 0; c < chunks; ++c) {
                const uint32_t w = g.rowChunk(rowStart, c);
                if (w == 0u) {
                    continue;
                }
                // The top bit is the chunk's lowest x, so leading zeros give the first set cell
                // and trailing zeros the last. With c = 1 and w = 0x40000001, first is 33 and last
                // is 63.
                first = std::min(first, 32 * c + __builtin_clz(w));
                last = 32 * c + 31 - __builtin_ctz(w);
                if (z >= hz) {
                    xyHigh[size_t(y) * chunks + c] |= w;
                }
                if (z <= hz) {
                    xyLow[size_t(y) * chunks + c] |= w;
                }
                if (y <= hy) {
                    xzLow[size_t(c)] |= w;
                }
                if (y >= hy) {
                    xzHigh[size_t(c)] |= w;
                }
            }
            // The low x half holds a set cell when the row's first does.
            p[0].cells[size_t(z) * Y + y] = first <= hx ? 1 : 0;
            p[1].cells[size_t(z) * Y + y] = last >= hx ? 1 : 0;
        }
        for (int c = 0; c < chunks; ++c) {
            forEachBitFromTop(xzLow[size_t(c)], [&](int k) { p[4].cells[size_t(32 * c + k) * Z + z] = 1; });
            forEachBitFromTop(xzHigh[size_t(c)], [&](int k) { p[5].cells[size_t(32 * c + k) * Z + z] = 1; });
        }
    }
    for (int y = 0; y < Y; ++y) {
        for (int c = 0; c < chunks; ++c) {
            forEachBitFromTop(xyHigh[size_t(y) * chunks + c], [&](int k) { p[2].cells[size_t(y) * X + 32 * c + k] = 1; });
            forEachBitFromTop(xyLow[size_t(y) * chunks + c], [&](int k) { p[3].cells[size_t(y) * X + 32 * c + k] = 1; });
        }
    }
    for (int i = 0; i < 6; ++i) {
        voxelProject_t& h = p[i];
        const CellSums s = sumCells(h);
        h.count = s.count;
        h.area = h.rows * h.cols;
        if (s.count > 0) {
            h.centroid = centroidOf(h.axis, float(double(s.rows) / s.count), float(double(s.cols) / s.count));
            h.aspect = float(h.cols) / float(h.rows);
            h.fillRate = float(h.count) / float(h.area);
        } else {
            // An empty half keeps its previous centroid.
            h.aspect = 0.0f;
            h.fillRate = 0.0f;
        }
    }
}

// All nine projections into p, the grid left as it is; an empty half keeps
// the grid's previous centroid.
void projectAll(Voxel& g, voxelProject_t (&p)[9])
{
    // Must come before projectHalves, which leaves the centroid of an empty half as it finds it.
    // The three full projections need no copy, as calProjectFromHalf sets their centroid in either
    // case.
    for (int i = 0; i < 6; ++i) {
        p[i].centroid = g.projects[i].centroid;
    }
    projectHalves(g, p);
    g.calProjectFromHalf(p[6], p[2], p[3], 0);
    g.calProjectFromHalf(p[7], p[0], p[1], 1);
    g.calProjectFromHalf(p[8], p[4], p[5], 2);
}

// True when the count bytes from p on are all 0 (count a multiple of 8).
bool allZero(const uint8_t* p, size_t count)
{
    uint64_t any = 0;
    for (size_t k = 0; k < count; k += 8) {
        uint64_t v;
        std::memcpy(&v, p + k, 8);
        any |= v;
    }
    return any == 0;
}

// Layers per piece of a parallel scan: enough cells to pay for a thread.
int layerGrain(const Voxel& g)
{
    // A 100 x 100 layer gives pieces of 26 layers, a 1000 x 1000 one single layers. The inner
    // maximum keeps an empty layer from dividing by 0.
    const int64_t layer = std::max<int64_t>(1, int64_t(g.sizeX) * g.sizeY);
    return int(std::max<int64_t>(1, 262144 / layer));
}

// Free degree of every cell and the number of degree classes; set cells
// are not counted, the class of degree 6 always is.
void computeFreeDegrees(const Voxel& g, std::vector<uint8_t>& degrees, int32_t& kinds)
{
    // An empty cell blocked on 4, 5 or 6 sides gets degree 2, 1 or 0; with fewer blocked sides it
    // gets 6, so classes 3 to 5 stay at 0.
    std::vector<uint8_t> out(size_t(g.cellCount()), Voxel::SET_CELL_DEGREE);
    std::atomic<int64_t> histogram[7] = {{0}, {0}, {0}, {0}, {0}, {0}, {1}};
    const LineExtents lines(g);
    zrmesh::parallelRanges(size_t(g.sizeZ), size_t(layerGrain(g)), [&](size_t z0, size_t z1) {
        // Degrees are 0, 1, 2 or 6; counting each in its own register keeps
        // the loop free of a store-to-load chain through a table.
        int64_t counts[4] = {0, 0, 0, 0};
        const int X = g.sizeX;
        lines.forEachRow(g, int(z0), int(z1), [&](int64_t rowStart, const uint8_t*, const uint8_t* count,
                                                  const uint8_t* set) {
            uint8_t* __restrict row = &out[size_t(rowStart)];
            // Byte-wide arithmetic throughout, so the loop vectorises.
            uint32_t c0 = 0, c1 = 0, c2 = 0, c6 = 0;
            for (int x = 0; x < X; ++x) {
                const uint8_t u = count[x];
                const uint8_t degree = uint8_t(u < 4 ? 6 : 6 - u);
                // Needs set to be exactly 0 or 1. An empty cell then adds 1 to a single counter
                // below, a set cell adds nothing.
                const uint8_t empty = uint8_t(set[x] ^ 1);
                row[x] = empty != 0 ? degree : Voxel::SET_CELL_DEGREE;
                c0 += uint8_t(empty & (u == 6));
                c1 += uint8_t(empty & (u == 5));
                c2 += uint8_t(empty & (u == 4));
                c6 += uint8_t(empty & (u < 4));
            }
            counts[0] += c0;
            counts[1] += c1;
            counts[2] += c2;
            counts[3] += c6;
        });
        histogram[0] += counts[0];
        histogram[1] += counts[1];
        histogram[2] += counts[2];
        histogram[6] += counts[3];
    });
    kinds = int32_t(std::count_if(std::begin(histogram), std::end(histogram),
                                  [](const std::atomic<int64_t>& h) { return h.load() > 0; }));
    degrees.swap(out);
}

} // namespace

// Returns false with all sizes 0 and no words when a size is negative, the cells are too many or
// the allocation fails; a size of 0 is accepted. sx * sy is checked before sz is multiplied in,
// because the product of three ints can overflow 64 bits.
bool Voxel::init(int sx, int sy, int sz, float size)
{
    sizeX = sx;
    sizeY = sy;
    sizeZ = sz;
    voxelSize = size;
    std::vector<uint32_t>().swap(bits);
    wordCount = 0;
    const bool countable = sx >= 0 && sy >= 0 && sz >= 0 && int64_t(sx) * sy <= MAX_CELLS &&
                           int64_t(sx) * sy * sz <= MAX_CELLS;
    // One spare word after the last cell; counted exactly, since a float
    // count loses cells beyond 2^24.
    const bool allocated = countable && runGuarded(__FILE__, __LINE__, "voxel grid", [&] {
        bits.assign(size_t((cellCount() + 31) / 32 + 1), 0u);
    });
    if (!allocated) {
        sizeX = sizeY = sizeZ = 0;
        return false;
    }
    wordCount = bits.size();
    return true;
}

// Counts whole words, the spare one included, so bits past the last cell have to stay 0.
void Voxel::calFillRate()
{
    int64_t count = 0;
    for (uint32_t w : bits) {
        count += popcount32(w);
    }
    bitCount = int32_t(count);
    const int64_t n = cellCount();
    fillRate = n > 0 ? float(bitCount) / float(n) : 0.0f;
}

void Voxel::rotate(ROT_AXIS axis, int angle)
{
    rotateGrid(axis, angle);
}

// Each case gives rotTable the new flat index of an old cell and sets the matching matrix, which
// holds the turn without the shift that keeps indices from going negative. Other angles return
// true at once with an identity matrix; an unknown axis does too, but renews the projections.
// False means the turn failed and the sizes are still the old ones.
bool Voxel::rotateGrid(ROT_AXIS axis, int angle)
{
    rotMatrix = zrmesh::Matrix4::identity;
    if (angle != 90 && angle != 180 && angle != 270) {
        return true;
    }
    if (axis < ROT_X || axis > ROT_Z) {
        calProject();
        return true;
    }
    const int X = sizeX, Y = sizeY, Z = sizeZ;
    int nx = X, ny = Y, nz = Z;
    zrmesh::Matrix3 turn;
    // The new cell of old cell (x, y, z), its index taken with the new sizes.
    const bool turned = runGuarded(__FILE__, __LINE__, "voxel rotate", [&] {
        const int64_t XY = int64_t(X) * Y, XZ = int64_t(X) * Z, ZY = int64_t(Z) * Y;
        switch (axis * 1000 + angle) {
        case ROT_X * 1000 + 90:
            ny = Z, nz = Y;
            turn = zrmesh::Matrix3(1, 0, 0, 0, 0, -1, 0, 1, 0);
            // Cell (x, y, z) moves to (x, Z-1-z, y). In a 2 x 3 x 4 grid (1, 2, 0) goes to (1, 3,
            // 2), index 1 + 3 * 2 + 2 * 8 = 23, the last of the 24 cells.
            rotTable([&](int x, int y, int z) { return x + int64_t(Z - 1 - z) * X + y * XZ; });
            break;
        case ROT_X * 1000 + 180:
            turn = zrmesh::Matrix3(1, 0, 0, 0, -1, 0, 0, 0, -1);
            rotTable([&](int x, int y, int z) { return x + int64_t(Y - 1 - y) * X + (Z - 1 - z) * XY; });
            break;
        case ROT_X * 1000 + 270:
            ny = Z, nz = Y;
            turn = zrmesh::Matrix3(1, 0, 0, 0, 0, 1, 0, -1, 0);
            rotTable([&](int x, int y, int z) { return x + int64_t(z) * X + (Y - 1 - y) * XZ; });
            break;
        case ROT_Y * 1000 + 90:
            nx = Z, nz = X;
            turn = zrmesh::Matrix3(0, 0, 1, 0, 1, 0, -1, 0, 0);
            rotTable([&](int x, int y, int z) { return z + int64_t(y) * Z + (X - 1 - x) * ZY; });
            break;
        case ROT_Y * 1000 + 180:
            turn = zrmesh::Matrix3(-1, 0, 0, 0, 1, 0, 0, 0, -1);
            rotTable([&](int x, int y, int z) { return (X - 1 - x) + int64_t(y) * X + (Z - 1 - z) * XY; });
            break;
        case ROT_Y * 1000 + 270:
            nx = Z, nz = X;
            turn = zrmesh::Matrix3(0, 0, -1, 0, 1, 0, 1, 0, 0);
            rotTable([&](int x, int y, int z) { return (Z - 1 - z) + int64_t(y) * Z + x * ZY; });
            break;
        case ROT_Z * 1000 + 90:
            nx = Y, ny = X;
            turn = zrmesh::Matrix3(0, -1, 0, 1, 0, 0, 0, 0, 1);
            rotTable([&](int x, int y, int z) { return (Y - 1 - y) + int64_t(x) * Y + z * XY; });
            break;
        case ROT_Z * 1000 + 180:
            turn = zrmesh::Matrix3(-1, 0, 0, 0, -1, 0, 0, 0, 1);
            rotTable([&](int x, int y, int z) { return (X - 1 - x) + int64_t(Y - 1 - y) * X + z * XY; });
            break;
        default: // ROT_Z, 270
            nx = Y, ny = X;
            turn = zrmesh::Matrix3(0, 1, 0, -1, 0, 0, 0, 0, 1);
            rotTable([&](int x, int y, int z) { return y + int64_t(X - 1 - x) * Y + z * XY; });
            break;
        }
    });
    if (!turned) {
        return false;
    }
    // The sizes change only after the turn has succeeded, and before calProject, which reads them.
    sizeX = nx;
    sizeY = ny;
    sizeZ = nz;
    rotMatrix = zrmesh::Matrix4(turn);
    calProject();
    return true;
}

void Voxel::calProject()
{
    runGuarded(__FILE__, __LINE__, "voxel projections", [&] {
        voxelProject_t p[9];
        projectAll(*this, p);
        std::move(std::begin(p), std::end(p), projects);
    });
}

// Counts the merged cells instead of adding the halves' counts, since the shared middle layer can
// set the same cell in both. Where b is shorter than a, its absent cells count as empty.
void Voxel::calProjectFromHalf(voxelProject_t& out, const voxelProject_t& a, const voxelProject_t& b, int axis)
{
    out.rows = a.rows;
    out.cols = a.cols;
    out.axis = axis;
    out.area = out.rows * out.cols;
    out.cells.resize(a.cells.size());
    for (size_t k = 0; k < a.cells.size(); ++k) {
        out.cells[k] = (a.cells[k] | (k < b.cells.size() ? b.cells[k] : 0)) != 0 ? 1 : 0;
    }
    const CellSums s = sumCells(out);
    out.count = s.count;
    out.centroid = s.count > 0
                       ? centroidOf(axis, float(double(s.rows) / s.count), float(double(s.cols) / s.count))
                       : zrmesh::Vector3::zero;
    out.aspect = out.rows > 0 ? float(out.cols) / float(out.rows) : 0.0f;
    out.fillRate = out.area > 0 ? float(out.count) / float(out.area) : 0.0f;
}

// Rewrites the bits with y running fastest, then x, then z, and keeps the old order in saved. The
// sizes do not change, so lookups by x-first index are wrong until restoreVoxelTable2YXZ gets the
// same vector back.
void Voxel::convertVoxelTable2YXZ(std::vector<uint32_t>& saved)
{
    runGuarded(__FILE__, __LINE__, "voxel table", [&] {
        std::vector<uint32_t> yxz(bits.size(), 0u);
        const int64_t layer = int64_t(sizeX) * sizeY;
        forEachSetCell([&](int x, int y, int z, int64_t) {
            // With sizeX 2 and sizeY 3, cell (1, 0, 0) moves from index 1 to index 3.
            const int64_t j = y + int64_t(x) * sizeY + z * layer;
            yxz[size_t(j >> 5)] |= 0x80000000u >> (j & 31);
        });
        saved = bits;
        bits.swap(yxz);
    });
}

void Voxel::restoreVoxelTable2YXZ(std::vector<uint32_t>& saved)
{
    bits.swap(saved);
    saved.clear();
}

// All codes are found before the first bit is set, so a filled cell never closes off another in
// the same pass. On failure the words, hole volumes and direction are put back, the fill rate is
// counted again and the result is false.
bool Voxel::fillInner(bool /*unused*/)
{
    // Work on the grid itself but keep its words, so a failure leaves it as
    // it was.
    std::vector<uint32_t> before;
    int64_t volumesBefore[6];
    std::copy(std::begin(blindHoleVolume), std::end(blindHoleVolume), volumesBefore);
    const zrmesh::Vector3 dirBefore = blindHoleDir;
    const bool done = runGuarded(__FILE__, __LINE__, "voxel fill", [&] {
        before = bits;
        const int64_t n = cellCount();
        std::vector<uint8_t> codes(size_t(n), 0);
        {
            const LineExtents lines(*this);
            const int X = sizeX;
            zrmesh::parallelRanges(size_t(sizeZ), size_t(layerGrain(*this)), [&](size_t z0, size_t z1) {
                lines.forEachRow(*this, int(z0), int(z1),
                                 [&](int64_t rowStart, const uint8_t* blocked, const uint8_t* count,
                                     const uint8_t* set) {
                                     uint8_t* __restrict row = &codes[size_t(rowStart)];
                                     // Enclosed when blocked all round; with one open
                                     // direction, the code of that one.
                                     for (int x = 0; x < X; ++x) {
                                         const uint8_t t = count[x];
                                         // With five sides blocked, say bits 101111, ~blocked & 63
                                         // leaves 16, the bit of the open side.
                                         const uint8_t code =
                                             t == 6 ? ENCLOSED : (t == 5 ? uint8_t(~blocked[x] & 63) : 0);
                                         // As a byte, set - 1 is 255 for an empty cell, which
                                         // keeps the code, and 0 for a set one, which clears it.
                                         row[x] = uint8_t(code & uint8_t(set[x] - 1));
                                     }
                                 });
            });
        }
        // Enclosed cells are set a word at a time, each word by one thread.
        zrmesh::parallelRanges(bits.size(), 8192, [&](size_t w0, size_t w1) {
            for (size_t w = w0; w < w1; ++w) {
                uint32_t mask = 0u;
                // For the spare word, end is not above begin, so no cell is visited and the mask
                // stays 0. Only full words take the shortcut below, because codes ends at cell n.
                const int64_t begin = int64_t(w) * 32;
                const int64_t end = std::min<int64_t>(n, begin + 32);
                if (end - begin == 32 && allZero(&codes[size_t(begin)], 32)) {
                    continue;
                }
                for (int64_t i = begin; i < end; ++i) {
                    if (codes[size_t(i)] == ENCLOSED) {
                        mask |= 0x80000000u >> (i & 31);
                        // fillBlindHole starts a hole at any code from 1 to 127, so enclosed cells
                        // must drop theirs here.
                        codes[size_t(i)] = 0;
                    }
                }
                bits[w] |= mask;
            }
        });
        fillBlindHole(codes);
        calFillRate();
        std::vector<uint8_t> degrees;
        int32_t kinds = 0;
        computeFreeDegrees(*this, degrees, kinds);
        voxelProject_t p[9];
        projectAll(*this, p);
        freeDegree.swap(degrees);
        freeDegreeKinds = kinds;
        std::move(std::begin(p), std::end(p), projects);
    });
    if (!done) {
        if (!before.empty()) {
            bits.swap(before);
        }
        std::copy(std::begin(volumesBefore), std::end(volumesBefore), blindHoleVolume);
        blindHoleDir = dirBefore;
        calFillRate();
    }
    return done;
}

// Groups coded cells into flat patches open the same way and sets the small ones. A patch lies in
// one plane across its open direction, so the limit bounds a hole's cross-section and not its
// depth: a 10 x 10 hole 7 deep is seven patches of 100 cells.
void Voxel::fillBlindHole(std::vector<uint8_t>& codes)
{
    int64_t volumes[6] = {0, 0, 0, 0, 0, 0};
    // 625 cells at 1 mm, 3125 at 0.2 mm.
    const double limitCells = voxelSize > 0.0f ? double(625.0f / voxelSize) : 0.0;
    const int64_t limit = int64_t(std::min(limitCells, double(INT32_MAX)));
    std::vector<int> hole;
    const int64_t n = cellCount();
    const int64_t layer = int64_t(sizeX) * sizeY;
    for (int64_t i = 0; i < n; ++i) {
        // Most cells carry no code: skip them eight at a time.
        if ((i & 7) == 0 && i + 8 <= n && allZero(&codes[size_t(i)], 8)) {
            i += 7;
            continue;
        }
        const uint8_t code = codes[size_t(i)];
        if (code == 0 || code >= 128) {
            continue;
        }
        // The seed is marked before the search, or one of its neighbours would push it a second
        // time.
        codes[size_t(i)] = uint8_t(code | 128);
        hole.clear();
        const int z = int(i / layer), y = int(i % layer / sizeX), x = int(i % sizeX);
        searchAdjBlind(blindHole_t{x, y, z, code}, codes, hole);
        // At 1 mm a 25 x 25 patch has 625 cells and stays open, while 24 x 26 gives 624 and is
        // filled. Open patches keep their marks and are not searched again.
        if (int64_t(hole.size()) >= limit) {
            continue;
        }
        for (int cell : hole) {
            setCell(cell);
        }
        for (int d = 0; d < 6; ++d) {
            if ((code & (1 << d)) != 0) {
                volumes[d] += int64_t(hole.size());
            }
        }
    }
    const int64_t extents[6] = {sizeX, sizeX, sizeY, sizeY, sizeZ, sizeZ};
    std::pair<int64_t, int> ranked[6];
    for (int d = 0; d < 6; ++d) {
        // 100 cells filled towards +Z in a grid 40 high give 140. A direction without filled cells
        // stays 0, which the test on ranked[0] depends on.
        if (volumes[d] > 0) {
            volumes[d] += extents[d];
        }
        blindHoleVolume[d] = volumes[d];
        ranked[d] = {volumes[d], d};
    }
    // Largest volume first; of equal volumes the higher direction wins, so
    // +Z beats -Z.
    std::sort(std::begin(ranked), std::end(ranked),
              [](const std::pair<int64_t, int>& a, const std::pair<int64_t, int>& b) { return a > b; });
    if (ranked[0].first > 0) {
        static const zrmesh::Vector3 axes[6] = {zrmesh::Vector3::negativeUnitX, zrmesh::Vector3::unitX,
                                                zrmesh::Vector3::negativeUnitY, zrmesh::Vector3::unitY,
                                                zrmesh::Vector3::negativeUnitZ, zrmesh::Vector3::unitZ};
        // Direction bits 0 to 5 mean -X, +X, -Y, +Y, -Z, +Z. When nothing was filled, the earlier
        // direction stays.
        blindHoleDir = axes[ranked[0].second];
    }
}

void Voxel::getFreeDegree()
{
    runGuarded(__FILE__, __LINE__, "voxel free degree", [&] {
        std::vector<uint8_t> degrees;
        int32_t kinds = 0;
        computeFreeDegrees(*this, degrees, kinds);
        freeDegree.swap(degrees);
        freeDegreeKinds = kinds;
    });
}

// Looks at no neighbours: every empty cell gets 6. freeDegreeKinds keeps its earlier value.
void Voxel::getFreeDegree2()
{
    runGuarded(__FILE__, __LINE__, "voxel free degree", [&] {
        std::vector<uint8_t> degrees(size_t(cellCount()), 6);
        forEachSetCell([&](int, int, int, int64_t i) { degrees[size_t(i)] = SET_CELL_DEGREE; });
        freeDegree.swap(degrees);
    });
}

// Picks the plane across the open direction: bits 0 and 1 lie along x, 2 and 3 along y, 4 and 5
// along z. With none of them set, out stays as it is.
void Voxel::searchAdjBlind(const blindHole_t& seed, std::vector<uint8_t>& codes, std::vector<int>& out)
{
    if ((seed.openDir & 3) != 0) {
        searchAdjYZ(seed, codes, out);
    } else if ((seed.openDir & 12) != 0) {
        searchAdjZX(seed, codes, out);
    } else if ((seed.openDir & 48) != 0) {
        searchAdjXY(seed, codes, out);
    }
}

void Voxel::searchAdjYZ(const blindHole_t& seed, std::vector<uint8_t>& codes, std::vector<int>& out)
{
    searchAdjPlane(seed, codes, out, 1, 2);
}

void Voxel::searchAdjZX(const blindHole_t& seed, std::vector<uint8_t>& codes, std::vector<int>& out)
{
    searchAdjPlane(seed, codes, out, 2, 0);
}

void Voxel::searchAdjXY(const blindHole_t& seed, std::vector<uint8_t>& codes, std::vector<int>& out)
{
    searchAdjPlane(seed, codes, out, 0, 1);
}

// Flood fill over the four neighbours in the plane of axisA and axisB, adding the flat index of
// each cell reached to out. The explicit stack keeps large patches from using up the call stack.
void Voxel::searchAdjPlane(const blindHole_t& seed, std::vector<uint8_t>& codes, std::vector<int>& out,
                           int axisA, int axisB)
{
    const int sizes[3] = {sizeX, sizeY, sizeZ};
    std::vector<blindHole_t> stack{seed};
    while (!stack.empty()) {
        const blindHole_t cell = stack.back();
        stack.pop_back();
        out.push_back(int(indexOf(cell.x, cell.y, cell.z)));
        for (int k = 0; k < 4; ++k) {
            int c[3] = {cell.x, cell.y, cell.z};
            const int axis = k < 2 ? axisA : axisB;
            c[axis] += (k & 1) != 0 ? 1 : -1;
            if (c[axis] < 0 || c[axis] >= sizes[axis]) {
                continue;
            }
            uint8_t& code = codes[size_t(indexOf(c[0], c[1], c[2]))];
            // Marked when pushed and not when popped, so two neighbours cannot both add the same
            // cell and inflate the hole's size.
            if ((code & 128) == 0 && (code & seed.openDir) != 0) {
                code = uint8_t(code | 128);
                stack.push_back(blindHole_t{c[0], c[1], c[2], seed.openDir});
            }
        }
    }
}

} // namespace packing3D
