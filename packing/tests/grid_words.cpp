// Word layout of the grid: sizes, runs of cells and the y-fastest copy.

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "packing3D/Voxel.h"
#include "voxel_fixtures.h"

using packing3D::Voxel;

// The word count is the cells divided by 32, rounded up, plus one: 33 cells need 2 + 1, 105 cells
// need 4 + 1, and a grid with no cells still gets its one spare word.
TEST(GridWords, InitMakesOneSpareWordAfterTheCells)
{
    struct Case {
        int x, y, z;
        size_t words;
    };
    const Case cases[] = {{33, 1, 1, 3}, {32, 1, 1, 2}, {1, 1, 1, 2}, {4, 4, 2, 2}, {0, 5, 5, 1}, {7, 3, 5, 5}};
    for (const Case& c : cases) {
        Voxel g;
        ASSERT_TRUE(g.init(c.x, c.y, c.z, 0.5f));
        EXPECT_EQ(g.wordCount, c.words) << c.x << "x" << c.y << "x" << c.z;
        EXPECT_EQ(g.bits.size(), c.words);
        EXPECT_EQ(g.voxelSize, 0.5f);
        for (uint32_t w : g.bits) {
            EXPECT_EQ(w, 0u);
        }
    }
}

TEST(GridWords, InitRefusesGridsItCannotIndex)
{
    Voxel g;
    // A good grid comes first, so that the refused calls are seen to clear it and not to leave the
    // old cells behind.
    ASSERT_TRUE(g.init(4, 4, 4, 1.0f));
    EXPECT_FALSE(g.init(-1, 4, 4, 1.0f));
    EXPECT_TRUE(g.bits.empty());
    EXPECT_EQ(g.cellCount(), 0);
    // 70000 x 70000 is 4.9e9 cells and 2000 cubed is 8e9, both beyond 32 bits although each single
    // size fits.
    EXPECT_FALSE(g.init(70000, 70000, 1, 1.0f));
    EXPECT_FALSE(g.init(2000, 2000, 2000, 1.0f));
    EXPECT_TRUE(g.bits.empty());
    EXPECT_EQ(g.wordCount, 0u);
}

TEST(GridWords, FirstCellOfAWordIsItsTopBit)
{
    Voxel g;
    ASSERT_TRUE(g.init(8, 4, 2, 1.0f));
    g.setCell(g.indexOf(1, 0, 0));
    // Cell 56 is bit 24 of word 1 counted from the top, and 0x80000000 >> 24 is 0x80.
    g.setCell(g.indexOf(0, 4 - 1, 1)); // flat index 56
    EXPECT_EQ(g.bits[0], 0x40000000u);
    EXPECT_EQ(g.bits[1], 0x80u);
}

TEST(GridWords, RunsOfCellsComeTopBitFirst)
{
    Voxel g;
    ASSERT_TRUE(g.init(64, 1, 1, 1.0f));
    g.bits[0] = 0x12345677u;
    g.bits[1] = 0xC0000003u;
    EXPECT_EQ(g.getBitCnt(0, 32), 0x12345677u);
    // Cells 30, 31 (1, 1) and 32, 33 (1, 1).
    EXPECT_EQ(g.getBitCnt(30, 4), 0xF0000000u);
    EXPECT_EQ(g.getBitCnt(31, 1), 0x80000000u);
    // A run ending on the word boundary takes nothing from the next word.
    g.bits[1] = 0xFFFFFFFFu;
    // The run is the last hex digit of word 0, 7, moved to the top. Word 1 is all ones, so any bit
    // taken from it would show.
    EXPECT_EQ(g.getBitCnt(28, 4), 0x70000000u);
}

TEST(GridWords, RunsMatchCellByCellReads)
{
    auto g = vtest::randomGrid(37, 5, 3, 0.5, 7);
    std::mt19937 rng(11);
    const int n = int(g->cellCount());
    for (int trial = 0; trial < 2000; ++trial) {
        const int count = 1 + int(rng() % 32);
        // The start is limited so that the run ends inside the 555 cells; a run of 32 can start at
        // 523 at the latest.
        const int start = int(rng() % uint32_t(n - count + 1));
        uint32_t expected = 0;
        for (int k = 0; k < count; ++k) {
            if (g->isSet(start + k)) {
                expected |= 0x80000000u >> k;
            }
        }
        ASSERT_EQ(g->getBitCnt(start, count), expected) << "start " << start << " count " << count;
    }
}

TEST(GridWords, YFastestCopyAndBack)
{
    auto g = vtest::randomGrid(9, 5, 4, 0.4, 3);
    const std::vector<uint32_t> original = g->bits;
    std::vector<uint32_t> saved;
    g->convertVoxelTable2YXZ(saved);
    EXPECT_EQ(saved, original);
    for (int z = 0; z < 4; ++z) {
        for (int y = 0; y < 5; ++y) {
            for (int x = 0; x < 9; ++x) {
                // The same cell has two flat indices: (3, 1, 0) is 12 with x fastest and 16 with y
                // fastest. While the copy is in place the grid is read by flat index, since
                // indexOf no longer matches the word order.
                const int64_t xyz = x + 9 * (y + 5 * z);
                const int64_t yxz = y + 5 * (x + 9 * z);
                const bool was = (original[size_t(xyz >> 5)] & (0x80000000u >> (xyz & 31))) != 0;
                ASSERT_EQ(g->isSet(yxz), was) << x << "," << y << "," << z;
            }
        }
    }
    g->restoreVoxelTable2YXZ(saved);
    EXPECT_EQ(g->bits, original);
    // Restoring empties the saved words, so one copy can be put back once.
    EXPECT_TRUE(saved.empty());
}

TEST(GridWords, FillRateCountsSetCells)
{
    auto g = vtest::randomGrid(6, 7, 8, 0.3, 5);
    g->calFillRate();
    EXPECT_EQ(g->bitCount, vtest::countSet(*g));
    EXPECT_FLOAT_EQ(g->fillRate, float(g->bitCount) / float(6 * 7 * 8));
}
