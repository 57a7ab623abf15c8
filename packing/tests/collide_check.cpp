/*
 * Checks the collision test on small solid blocks in containers with 1 mm cells, so positions read
 * directly as cell numbers. Each case places fixed others, puts an item that is not fixed among
 * them, and compares both the result and the per-other hits. The cases cover the border around
 * marked grids, empty cells, rounding, the tested region and the container's edges.
 */
#include <gtest/gtest.h>

#include <vector>

#include "pack_fixtures.h"
#include "packing3D/VoxelCollideCheck.h"

using packing3D::PackItem;
using packing3D::voxelCollideCheck;
using Items = std::vector<std::shared_ptr<PackItem>>;

namespace {

// Changes the item passed in and returns the same pointer. With fixed = false the item has a place
// but would not be marked if it stood in the list of others.
std::shared_ptr<PackItem> fixedAt(std::shared_ptr<PackItem> item, float x, float y, float z, bool fixed = true)
{
    item->fixedPos = zrmesh::Vector3(x, y, z);
    item->isFixed = fixed;
    return item;
}

const zrmesh::Vector3 kBoxMin(0, 0, 0);
// Spans the whole 30-cell container, so the region excludes nothing unless a test passes its own.
const zrmesh::Vector3 kBoxMax(30, 30, 30);

} // namespace

// The marked grid's one-cell border makes touching grids collide.
TEST(CollideCheck, NeighboursCollideAGapDoesNot)
{
    // The fixed block fills cells 10 and 11 on each axis, and its border adds 9 and 12. A single
    // cell therefore collides from 9 to 12 on all axes and is clear as soon as one axis is at 8 or
    // 13.
    const struct {
        float x, y, z;
        bool collides;
    } cases[] = {
        {11, 11, 11, true},  // inside
        {12, 10, 10, true},  // face
        {12, 12, 10, true},  // edge
        {12, 12, 12, true},  // corner
        {9, 9, 9, true},     // corner below
        {13, 10, 10, false}, // one empty cell between
        {13, 13, 13, false},
        {10, 8, 10, false},
    };
    for (const auto& c : cases) {
        Items others{fixedAt(vtest::solidItem(2, 2, 2), 10, 10, 10)};
        auto item = fixedAt(vtest::solidItem(1, 1, 1), c.x, c.y, c.z, false);
        // A new checker for each case, so no marks carry over from the one before.
        voxelCollideCheck check(30, 30, 30, 1.0f);
        std::vector<int> hits;
        EXPECT_EQ(check.isCollide(item, others, kBoxMin, kBoxMax, hits), c.collides) << c.x << " " << c.y << " " << c.z;
        EXPECT_EQ(hits, std::vector<int>{c.collides ? 1 : 0});
    }
}

TEST(CollideCheck, EmptyCellsOfTheTestedGridNeverCount)
{
    // Runs once on the bits and once on the degree table, since isCollide reads set cells from
    // either.
    for (bool degrees : {false, true}) {
        Items others{fixedAt(vtest::solidItem(3, 3, 3), 10, 10, 10)};
        // Only the first cell is set; the rest lies on the other's cells.
        auto item = std::make_shared<PackItem>();
        item->init(6, 1, 1, 1.0f);
        vtest::set(*item, 0, 0, 0);
        if (degrees) {
            item->getFreeDegree2();
        }
        // The item spans x 5 to 10 and reaches the other's marked cells from x = 9 on, but its
        // only set cell is at x = 5.
        fixedAt(item, 5, 11, 11, false);
        voxelCollideCheck check(30, 30, 30, 1.0f);
        std::vector<int> hits;
        EXPECT_FALSE(check.isCollide(item, others, kBoxMin, kBoxMax, hits));
        EXPECT_EQ(hits, std::vector<int>{0});
    }
}

TEST(CollideCheck, HitsNameTheTouchedOthers)
{
    Items others{fixedAt(vtest::solidItem(2, 2, 2), 2, 2, 2), fixedAt(vtest::solidItem(2, 2, 2), 10, 10, 10),
                 fixedAt(vtest::solidItem(2, 2, 2), 20, 2, 2), fixedAt(vtest::solidItem(2, 2, 2), 11, 11, 11, false)};
    // Covers cells 11 and 12, which meet the second block's cells and border. The fourth block
    // stands in the same place, yet its hit stays 0.
    auto item = fixedAt(vtest::solidItem(2, 2, 2), 11, 11, 11, false);
    voxelCollideCheck check(30, 30, 30, 1.0f);
    std::vector<int> hits;
    EXPECT_TRUE(check.isCollide(item, others, kBoxMin, kBoxMax, hits));
    EXPECT_EQ(hits, (std::vector<int>{0, 1, 0, 0})) << "an other that is not fixed is never marked";
    EXPECT_EQ(others[1]->packPos.x, 10);
}

TEST(CollideCheck, RegionAndRounding)
{
    // Marked places truncate (5.5 -> 5, border to 6); the tested grid goes
    // to the nearest cell (7.5 -> 8), so they stay apart.
    {
        Items others{fixedAt(vtest::solidItem(1, 1, 1), 5.5f, 5, 5)};
        auto item = fixedAt(vtest::solidItem(1, 1, 1), 7.5f, 5, 5, false);
        voxelCollideCheck check(30, 30, 30, 1.0f);
        std::vector<int> hits;
        EXPECT_FALSE(check.isCollide(item, others, kBoxMin, kBoxMax, hits));
    }
    {
        Items others{fixedAt(vtest::solidItem(1, 1, 1), 5.5f, 5, 5)};
        // 6.4 goes to cell 6, which is the border of the block marked at 5.
        auto item = fixedAt(vtest::solidItem(1, 1, 1), 6.4f, 5, 5, false);
        voxelCollideCheck check(30, 30, 30, 1.0f);
        std::vector<int> hits;
        EXPECT_TRUE(check.isCollide(item, others, kBoxMin, kBoxMax, hits));
    }
    // Only the region is tested: overlap outside it is not seen, and an
    // empty region or list tests nothing.
    {
        Items others{fixedAt(vtest::solidItem(4, 4, 4), 10, 10, 10)};
        auto item = fixedAt(vtest::solidItem(4, 4, 4), 12, 12, 12, false);
        voxelCollideCheck check(30, 30, 30, 1.0f);
        std::vector<int> hits;
        // The box starts 8 cells past the item's origin and the item is 4 cells long, so clipping
        // leaves nothing to test.
        EXPECT_FALSE(check.isCollide(item, others, zrmesh::Vector3(20, 20, 20), zrmesh::Vector3(30, 30, 30), hits));
        EXPECT_FALSE(check.isCollide(item, others, zrmesh::Vector3(14, 14, 14), zrmesh::Vector3(14, 14, 14), hits));
        // Leaves only the item's first cell, at 12 on each axis, inside the block that fills 10 to
        // 13.
        EXPECT_TRUE(check.isCollide(item, others, zrmesh::Vector3(12, 12, 12), zrmesh::Vector3(13, 13, 13), hits));
        // The first checker still holds the block's marks, so the empty list needs a container
        // without any.
        voxelCollideCheck fresh(30, 30, 30, 1.0f);
        EXPECT_FALSE(fresh.isCollide(item, Items{}, kBoxMin, kBoxMax, hits));
        EXPECT_TRUE(hits.empty());
    }
    // A grid reaching past the container's edge is tested only inside it.
    {
        Items others{fixedAt(vtest::solidItem(2, 2, 2), 0, 0, 0)};
        auto item = fixedAt(vtest::solidItem(6, 6, 6), -3, -3, 0, false);
        voxelCollideCheck check(10, 10, 10, 1.0f);
        std::vector<int> hits;
        // The box also reaches beyond the container on all sides, so both the item and the region
        // have to be clipped.
        EXPECT_TRUE(check.isCollide(item, others, zrmesh::Vector3(-5, -5, -5), zrmesh::Vector3(20, 20, 20), hits));
        EXPECT_EQ(hits, std::vector<int>{1});
    }
}

// A border at the container's x edge stays in its own row.
TEST(CollideCheck, BordersDoNotWrapIntoTheNextRow)
{
    // A border cell at x = 10 would have the in-layer index 10 + 4 * 10 = 50, the same as x = 0 in
    // row 5, which is where the tested cell stands.
    Items others{fixedAt(vtest::solidItem(1, 1, 1), 9, 4, 4)};
    auto item = fixedAt(vtest::solidItem(1, 1, 1), 0, 5, 4, false);
    voxelCollideCheck check(10, 10, 10, 1.0f);
    std::vector<int> hits;
    EXPECT_FALSE(check.isCollide(item, others, kBoxMin, zrmesh::Vector3(10, 10, 10), hits));
}
