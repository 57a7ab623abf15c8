// Filling shells, blind holes and free degrees.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "packing3D/PackItem.h"
#include "voxel_fixtures.h"

using packing3D::PackItem;
using packing3D::Voxel;

namespace {

// fillInner as its definition reads: six walks per empty cell, then the
// plane flood fill of every one-side-open pocket, filled below 625 / size.
std::vector<bool> bruteFill(const Voxel& g)
{
    const int X = g.sizeX, Y = g.sizeY, Z = g.sizeZ;
    const size_t n = size_t(g.cellCount());
    std::vector<bool> out(n);
    // A code stays 0 for a cell that is set, fully enclosed or open on two or more sides, so a
    // nonzero code marks exactly the cells of one-side-open pockets.
    std::vector<int> code(n, 0);
    for (int z = 0; z < Z; ++z) {
        for (int y = 0; y < Y; ++y) {
            for (int x = 0; x < X; ++x) {
                const size_t i = size_t(g.indexOf(x, y, z));
                out[i] = g.isSet(int64_t(i));
                if (out[i]) {
                    continue;
                }
                const int blocked = vtest::blockedByWalking(g, x, y, z);
                const int t = __builtin_popcount(unsigned(blocked));
                // Six blocked sides mean the cell is enclosed, and it is filled whatever the size
                // of its cavity; the limit further down applies to pockets alone.
                if (t == 6) {
                    out[i] = true;
                } else if (t == 5) {
                    // With five sides blocked one of the six low bits is clear, and that bit
                    // becomes the code: blocked 31 gives 32. The mask by 63 drops the high bits
                    // that the complement turns on.
                    code[i] = ~blocked & 63;
                }
            }
        }
    }
    // The quotient is cut to a whole number of cells: 1250 at 0.5, 625 at 1, 31 at 20, 15 at 40
    // and 6 at 100.
    const int limit = int(625.0f / g.voxelSize);
    std::vector<bool> seen(n, false);
    for (size_t s = 0; s < n; ++s) {
        if (code[s] == 0 || seen[s]) {
            continue;
        }
        // Codes 1 and 2 open along x, 4 and 8 along y, 16 and 32 along z.
        const int axis = code[s] <= 2 ? 0 : (code[s] <= 8 ? 1 : 2);
        std::vector<size_t> hole{s}, todo{s};
        seen[s] = true;
        while (!todo.empty()) {
            const size_t i = todo.back();
            todo.pop_back();
            // Undoes the flat index x + X * (y + Y * z). In a 12 x 10 grid cell 151 gives x = 7,
            // then 151 / 12 = 12, so y = 2 and z = 1.
            int c[3] = {int(i % size_t(X)), int(i / size_t(X) % size_t(Y)), int(i / size_t(X) / size_t(Y))};
            const int size[3] = {X, Y, Z};
            for (int a = 0; a < 3; ++a) {
                for (int step : {-1, 1}) {
                    int d[3] = {c[0], c[1], c[2]};
                    d[a] += step;
                    // Steps along the open axis are skipped, so a deep pocket is counted one slice
                    // at a time and its depth never adds to the size held against the limit.
                    if (a == axis || d[a] < 0 || d[a] >= size[a]) {
                        continue;
                    }
                    const size_t j = size_t(g.indexOf(d[0], d[1], d[2]));
                    // The neighbour must open to the same side; a touching cell with another code
                    // belongs to another pocket. Marking it as seen when it is pushed, not when it
                    // is popped, keeps it from being counted twice.
                    if (!seen[j] && code[j] == code[s]) {
                        seen[j] = true;
                        hole.push_back(j);
                        todo.push_back(j);
                    }
                }
            }
        }
        // The comparison is strict, so a slice of exactly 625 cells at 1 mm stays empty. Filling
        // writes to out and leaves the codes alone, so one filled pocket cannot change how the
        // next is judged.
        if (int(hole.size()) < limit) {
            for (size_t i : hole) {
                out[i] = true;
            }
        }
    }
    return out;
}

// A cup open at +Z: walls and floor one cell thick around an inside of
// w x w cells and the given depth.
std::shared_ptr<PackItem> makeCup(int w, int depth, float voxelSize)
{
    auto g = std::make_shared<PackItem>();
    // Two walls add 2 to the width and the length, but the open top leaves just the floor to add
    // to the depth: a 20 wide, 6 deep cup takes 22 x 22 x 7 cells.
    g->init(w + 2, w + 2, depth + 1, voxelSize);
    const int lo[3] = {0, 0, 0};
    const int hi[3] = {w + 1, w + 1, depth};
    vtest::setShell(*g, lo, hi, 32);
    return g;
}

} // namespace

TEST(GridFill, HollowClosedBoxBecomesSolid)
{
    PackItem g;
    ASSERT_TRUE(g.init(6, 5, 7, 1.0f));
    const int lo[3] = {0, 0, 0};
    const int hi[3] = {5, 4, 6};
    vtest::setShell(g, lo, hi);
    ASSERT_TRUE(g.fillInner(false));
    EXPECT_EQ(g.bitCount, 6 * 5 * 7);
    EXPECT_FLOAT_EQ(g.fillRate, 1.0f);
    // Once filled, all 210 cells are set and carry 128, the mark of a set cell, instead of a
    // degree.
    EXPECT_EQ(g.freeDegree, std::vector<uint8_t>(210, 128));
    EXPECT_EQ(g.freeDegreeKinds, 1);
    EXPECT_EQ(g.projects[6].count, 30);
    // An enclosed cavity opens to no side, so filling it must not be reported as a blind hole.
    EXPECT_EQ(g.blindHoleDir, zrmesh::Vector3::zero);
}

TEST(GridFill, SmallCupOpenAtTopIsFilledAndPointsUp)
{
    // At 1 mm a slice of fewer than 625 cells is a small hole: 20 x 20.
    auto cup = makeCup(20, 6, 1.0f);
    ASSERT_TRUE(cup->fillInner(false));
    EXPECT_EQ(cup->bitCount, 22 * 22 * 7);
    EXPECT_EQ(cup->blindHoleDir, zrmesh::Vector3::unitZ);
    // The filled cells plus the grid's height.
    EXPECT_EQ(cup->blindHoleVolume[5], 20 * 20 * 6 + 7);
    // The height is added for the direction that had a hole; the other five must stay at 0 and not
    // hold a bare 7.
    for (int d = 0; d < 5; ++d) {
        EXPECT_EQ(cup->blindHoleVolume[d], 0);
    }
}

TEST(GridFill, LargeCupStaysEmpty)
{
    // 25 x 25 = 625 cells a slice is not below the limit at 1 mm; at
    // 0.5 mm the limit is 1250 and the same cup fills.
    auto large = makeCup(25, 4, 1.0f);
    const int before = vtest::countSet(*large);
    // Success does not mean that something was filled: the call returns true here although the
    // cell count stays the same.
    ASSERT_TRUE(large->fillInner(false));
    EXPECT_EQ(large->bitCount, before);
    EXPECT_EQ(large->blindHoleDir, zrmesh::Vector3::zero);
    for (int d = 0; d < 6; ++d) {
        EXPECT_EQ(large->blindHoleVolume[d], 0);
    }

    auto fine = makeCup(25, 4, 0.5f);
    ASSERT_TRUE(fine->fillInner(false));
    EXPECT_EQ(fine->bitCount, 27 * 27 * 5);
}

TEST(GridFill, OfEqualHoleVolumesTheHigherDirectionWins)
{
    // Two equal pockets in a 5-high slab: one open at -Z, one at +Z.
    PackItem g;
    ASSERT_TRUE(g.init(9, 5, 5, 1.0f));
    for (int z = 0; z < 5; ++z) {
        for (int y = 0; y < 5; ++y) {
            for (int x = 0; x < 9; ++x) {
                const bool inLow = x >= 1 && x <= 3 && y >= 1 && y <= 3 && z <= 2;
                const bool inHigh = x >= 5 && x <= 7 && y >= 1 && y <= 3 && z >= 2;
                if (!inLow && !inHigh) {
                    vtest::set(g, x, y, z);
                }
            }
        }
    }
    ASSERT_TRUE(g.fillInner(false));
    EXPECT_EQ(g.blindHoleVolume[4], g.blindHoleVolume[5]);
    EXPECT_GT(g.blindHoleVolume[5], 0);
    EXPECT_EQ(g.blindHoleDir, zrmesh::Vector3::unitZ);
    EXPECT_EQ(g.bitCount, 9 * 5 * 5);
}

TEST(GridFill, FillMatchesTheWalkingDefinitionOnRandomShells)
{
    struct Case {
        int x, y, z;
        double p;
        float size;
    };
    // The voxel sizes bring the limit down to 625, 31, 15, 6 and 20 cells. No slice of the first
    // grid can reach its limit, while the later ones leave room for pockets on both sides of it.
    // The last grid is one cell thick in x.
    const Case cases[] = {{12, 10, 9, 0.08, 1.0f}, {16, 7, 11, 0.15, 20.0f}, {9, 9, 9, 0.3, 40.0f},
                          {20, 3, 5, 0.1, 100.0f}, {1, 8, 8, 0.2, 30.0f}};
    unsigned seed = 100;
    for (const Case& c : cases) {
        auto g = vtest::randomGrid(c.x, c.y, c.z, c.p, seed++);
        g->voxelSize = c.size;
        // The expected cells are worked out first because fillInner changes the grid in place. The
        // voxel size has to be set before both, as the limit depends on it.
        const std::vector<bool> expected = bruteFill(*g);
        ASSERT_TRUE(g->fillInner(false));
        int count = 0;
        for (int64_t i = 0; i < g->cellCount(); ++i) {
            ASSERT_EQ(g->isSet(i), bool(expected[size_t(i)])) << "seed " << seed - 1 << " cell " << i;
            count += expected[size_t(i)] ? 1 : 0;
        }
        EXPECT_EQ(g->bitCount, count);
    }
}

TEST(GridFill, FreeDegreesMatchTheWalkingDefinition)
{
    unsigned seed = 300;
    for (double p : {0.0, 0.02, 0.1, 0.4}) {
        auto g = vtest::randomGrid(9, 8, 7, p, seed++);
        g->getFreeDegree();
        // Degree 6 starts at 1, so it counts as a kind even when no empty cell has it. Set cells
        // are left out of the histogram, and 128 is therefore not a kind.
        int histogram[7] = {0, 0, 0, 0, 0, 0, 1};
        for (int z = 0; z < 7; ++z) {
            for (int y = 0; y < 8; ++y) {
                for (int x = 0; x < 9; ++x) {
                    const uint8_t got = g->freeDegree[size_t(g->indexOf(x, y, z))];
                    if (vtest::cell(*g, x, y, z)) {
                        ASSERT_EQ(got, 128);
                        continue;
                    }
                    const int u = __builtin_popcount(unsigned(vtest::blockedByWalking(*g, x, y, z)));
                    // Up to three blocked sides still count as fully free. From four on the open
                    // sides are counted: 4 blocked gives 2, 5 gives 1 and 6 gives 0.
                    const int degree = u < 4 ? 6 : 6 - u;
                    ASSERT_EQ(got, degree) << x << "," << y << "," << z;
                    ++histogram[degree];
                }
            }
        }
        const int kinds = int(std::count_if(std::begin(histogram), std::end(histogram), [](int h) { return h > 0; }));
        EXPECT_EQ(g->freeDegreeKinds, kinds) << "fill " << p;
        if (p == 0.0) {
            EXPECT_EQ(g->freeDegreeKinds, 1);
        }
    }
}

// The cheap version does not look at neighbours: an empty cell gets 6 even when it is walled in,
// where getFreeDegree would give it 0.
TEST(GridFill, CheapFreeDegreesMarkOnlySetCells)
{
    auto g = vtest::randomGrid(5, 4, 3, 0.3, 9);
    g->getFreeDegree2();
    ASSERT_EQ(g->freeDegree.size(), 60u);
    for (int64_t i = 0; i < 60; ++i) {
        EXPECT_EQ(g->freeDegree[size_t(i)], g->isSet(i) ? 128 : 6);
    }
}
