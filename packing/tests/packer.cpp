/*
 * Checks the packer from its small parts, such as run lengths and segment masks, up to whole
 * packing runs. A run gives shared items and a container size to a Packing, calls doPackZ0 and
 * reads the outcome from the items themselves and from getResult. The packer moves and turns the
 * items it is given, so a comparison between two runs needs copies made beforehand. A negative
 * packPos.x means the item lies off the platform. getResult has to follow doPackZ0, and the floor
 * map can be fetched from it once.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "pack_fixtures.h"
#include "packing3D/Packing.h"

using packing3D::Packing;
using packing3D::PackItem;
using Items = std::vector<std::shared_ptr<PackItem>>;

namespace {

struct Calls {
    std::vector<packing3D::packProgress_t> seen;
    // Static, so that it can be passed as a plain function pointer; the user pointer carries the
    // object, and it must be a Calls that outlives the run. Reports are kept in the order they
    // arrive.
    static void record(packing3D::packProgress_t p, void* user) { static_cast<Calls*>(user)->seen.push_back(p); }
};

bool isIdentity(const zrmesh::Matrix4& m)
{
    // The 16 values are compared exactly, without a tolerance: an item that was never turned must
    // still have the untouched identity.
    return std::equal(m.ptr(), m.ptr() + 16, zrmesh::Matrix4::identity.ptr());
}

Items smallCubes(int count, int edge)
{
    Items items;
    for (int i = 0; i < count; ++i) {
        items.push_back(vtest::solidItem(edge, edge, edge, 1.0f, uint16_t(i)));
    }
    return items;
}

} // namespace

TEST(Packer, LongestRunTable)
{
    // The run must be unbroken and does not wrap around: 0x8001 has a bit at each end and gives 1.
    // 0xF0F8 holds runs of 4 and 5, and the longer one counts.
    const struct {
        uint32_t value;
        int run;
    } cases[] = {{0, 0}, {0xFFFF, 16}, {7, 3}, {5, 1}, {0x8001, 1}, {0x7FFE, 14}, {0xF0F8, 5}};
    for (const auto& c : cases) {
        EXPECT_EQ(Packing::longestRun(c.value), c.run) << std::hex << c.value;
    }
}

TEST(Packer, LowerStackWinsATie)
{
    // The first two values decide while they differ, whatever the last two are. When they are
    // equal the third must be greater than the fourth, and a full tie is not better, so an equal
    // pass does not replace the one already held.
    EXPECT_TRUE(Packing::isBetterPass(0.5f, 0.4f, 3, 9));
    EXPECT_TRUE(Packing::isBetterPass(0.5f, 0.5f, 9, 3));
    EXPECT_FALSE(Packing::isBetterPass(0.5f, 0.5f, 3, 3));
    EXPECT_FALSE(Packing::isBetterPass(0.5f, 0.5f, 3, 9));
    EXPECT_FALSE(Packing::isBetterPass(0.4f, 0.5f, 9, 3));
}

// Runs along y are cut into 16 cells and a rest; each is compared with
// exactly as many container cells.
TEST(Packer, SegmentsCompareTheirOwnCells)
{
    for (int sizeY : {14, 16, 30}) {
        Items items{vtest::solidItem(1, sizeY, 1)};
        Packing packer(items, 40, 40, 4, 1.0f, false, true);
        // This call fills m_segments, which the test reads here; isValidSubCPU below is asked
        // about the same item and the same order.
        packer.createItemBit16Arr(*items[0], packing3D::PACK_ORDER_Y);
        std::vector<int> lengths;
        for (const auto& s : packer.m_segments) {
            lengths.push_back(s.cellNum);
            // A segment's cells sit at the top of its 16 bits: 14 cells give 0xFFFC and 16 give
            // 0xFFFF.
            EXPECT_EQ(s.mask, (0xFFFFu << (16 - s.cellNum)) & 0xFFFFu);
        }
        // Sorted because the lengths matter here and not the order in which the segments are made.
        std::sort(lengths.begin(), lengths.end());
        const std::vector<int> expected = sizeY == 14 ? std::vector<int>{14}
                                          : sizeY == 16 ? std::vector<int>{16}
                                                        : std::vector<int>{14, 16};
        EXPECT_EQ(lengths, expected) << sizeY;

        const packing3D::i32Vec3_t pos{3, 2, 0};
        auto& cells = packer.m_container.occupied;
        EXPECT_EQ(packer.isValidSubCPU(*items[0], pos, packing3D::PACK_ORDER_Y), 0);
        // At y = 2 the item ends at y = 2 + sizeY - 1, so this cell is just past it. For 14 cells
        // it lies within the 16 that a full segment would cover, and a comparison that ignored the
        // segment's length would report a hit.
        cells[packer.m_container.indexOf(3, 2 + sizeY, 0)] = 1;
        EXPECT_EQ(packer.isValidSubCPU(*items[0], pos, packing3D::PACK_ORDER_Y), 0) << sizeY;
        // The result is the number of shared cells, with 0 for a free place. The marks stay in the
        // container, so the item's last cell gives 1 and the one before it brings the count to 2.
        cells[packer.m_container.indexOf(3, 2 + sizeY - 1, 0)] = 1;
        EXPECT_EQ(packer.isValidSubCPU(*items[0], pos, packing3D::PACK_ORDER_Y), 1) << sizeY;
        cells[packer.m_container.indexOf(3, 2 + sizeY - 2, 0)] = 1;
        EXPECT_EQ(packer.isValidSubCPU(*items[0], pos, packing3D::PACK_ORDER_Y), 2) << sizeY;
    }
}

TEST(Packer, NothingToPack)
{
    Packing empty(Items{}, 10, 10, 10, 1.0f, false, true);
    EXPECT_FALSE(empty.doPackZ0(5, nullptr, nullptr));
    // Far more cells than 32-bit indices reach.
    Packing huge(smallCubes(1, 2), 1e5f, 1e5f, 1e5f, 0.01f, false, true);
    EXPECT_FALSE(huge.doPackZ0(5, nullptr, nullptr));
}

TEST(Packer, SingleItemLiesAtTheOrigin)
{
    Items items{vtest::randomGrid(4, 5, 3, 0.6, 7)};
    items[0]->itemId = 42;
    // The same item goes through both runs and may be turned, but turning moves its cells without
    // changing their number, so one count serves both.
    const int bits = items[0]->bitCount;
    for (int iterations : {0, 100}) {
        Packing packer(items, 20, 30, 10, 1.0f, false, true);
        ASSERT_TRUE(packer.doPackZ0(iterations, nullptr, nullptr));
        float fill = 0, height = 0;
        std::vector<uint32_t> floor;
        std::vector<packing3D::packmaterial_t> materials;
        const auto& results = packer.getResult(fill, height, floor, materials);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].itemId, 42);
        EXPECT_EQ(results[0].x, 0.0f);
        EXPECT_EQ(results[0].y, 0.0f);
        EXPECT_EQ(results[0].z, 0.0f);
        // The fill is the number of set cells over the whole container of 6000 cells, not over the
        // item's own box.
        EXPECT_FLOAT_EQ(fill, float(bits) / float(20 * 30 * 10));
        // The height handed back is 10, the same as the container's, although this item can be no
        // taller than 5 cells whichever way it lies.
        EXPECT_EQ(height, 10.0f);
        EXPECT_EQ(floor.size(), size_t(20 * 30));
        EXPECT_TRUE(materials.empty());
    }
}

TEST(Packer, OversizedItemsLieOffThePlatform)
{
    Items items{vtest::solidItem(3, 3, 3, 1.0f, 0), vtest::solidItem(25, 4, 2, 1.0f, 1),
                vtest::solidItem(2, 2, 15, 1.0f, 2)};
    // With turns about X and Y off, the 15 cell column can turn just about Z, which leaves its
    // height above the container's 10.
    items[2]->enableRotX(false);
    items[2]->enableRotY(false);
    Packing packer(items, 20, 20, 10, 1.0f, false, false);
    ASSERT_TRUE(packer.doPackZ0(0, nullptr, nullptr));
    // Off the platform an item starts at -10 less its own size in x. In y a further 1 or 2 comes
    // off, matching its place in the list: -10 - 1 - 4 = -15 for items[1] and -10 - 2 - 2 = -14
    // for items[2].
    EXPECT_EQ(items[1]->packPos.x, -10 - 25);
    EXPECT_EQ(items[1]->packPos.y, -10 - 1 - 4);
    EXPECT_EQ(items[1]->packPos.z, 0);
    // May not lie down and is taller than the container.
    EXPECT_EQ(items[2]->packPos.x, -10 - 2);
    EXPECT_EQ(items[2]->packPos.y, -10 - 2 - 2);
    float fill = 0, height = 0;
    std::vector<uint32_t> floor;
    std::vector<packing3D::packmaterial_t> materials;
    const auto& results = packer.getResult(fill, height, floor, materials);
    // Items that cannot fit at all are missing from the results, unlike items that could fit but
    // found no place, which FailingItemsMakeTheSearchGoOn still expects to be listed.
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].itemId, 0);
}

// A run of 0 or 1 makes one pass with turns; a longer run whose first pass
// (without turns) places everything ends there.
TEST(Packer, PassesAndTurns)
{
    for (int iterations : {0, 1}) {
        Items items = smallCubes(4, 3);
        Packing packer(items, 30, 30, 10, 1.0f, false, true);
        packer.setSeed(5);
        Calls calls;
        ASSERT_TRUE(packer.doPackZ0(iterations, &Calls::record, &calls));
        ASSERT_FALSE(calls.seen.empty());
        // The last report is left out because it closes the run; it is checked apart, with
        // progress 1 and the full item count.
        for (size_t i = 0; i + 1 < calls.seen.size(); ++i) {
            EXPECT_EQ(calls.seen[i].iteration, 0);
        }
        EXPECT_EQ(calls.seen.back().progress, 1.0f);
        EXPECT_EQ(calls.seen.back().itemNo, 4);
        for (const auto& item : items) {
            EXPECT_FALSE(isIdentity(item->totalRotMatrix)) << "every item is turned once";
        }
    }
    // A new list is needed, since the cubes of the runs above already carry a turn in
    // totalRotMatrix and the check for the identity would fail.
    Items items = smallCubes(4, 3);
    Packing packer(items, 30, 30, 10, 1.0f, false, true);
    // No seed is set because this run should end after its first pass, which makes no turns.
    Calls calls;
    ASSERT_TRUE(packer.doPackZ0(100, &Calls::record, &calls));
    ASSERT_EQ(calls.seen.size(), 4u) << "three placed after the start item, then the end";
    for (size_t i = 0; i + 1 < calls.seen.size(); ++i) {
        EXPECT_EQ(calls.seen[i].iteration, 0);
        EXPECT_LT(calls.seen[i].progress, calls.seen[i + 1].progress);
    }
    // The closing report names the 100 passes asked for, although one was enough.
    EXPECT_EQ(calls.seen.back().iteration, 100);
    for (const auto& item : items) {
        EXPECT_TRUE(isIdentity(item->totalRotMatrix));
    }
}

TEST(Packer, FailingItemsMakeTheSearchGoOn)
{
    // Nine 4-cell cubes need a 14 x 14 floor with their gaps; 12 x 12 holds four.
    Items items = smallCubes(9, 4);
    Packing packer(items, 12, 12, 6, 1.0f, false, true);
    packer.setSeed(1);
    Calls calls;
    ASSERT_TRUE(packer.doPackZ0(6, &Calls::record, &calls));
    int maxIteration = 0;
    for (size_t i = 0; i + 1 < calls.seen.size(); ++i) {
        maxIteration = std::max(maxIteration, calls.seen[i].iteration);
        EXPECT_LE(calls.seen[i].progress, 1.0f);
    }
    EXPECT_EQ(maxIteration, 6) << "passes 1 to 5 report as iterations 2 to 6";
    float fill = 0, height = 0;
    std::vector<uint32_t> floor;
    std::vector<packing3D::packmaterial_t> materials;
    const auto& results = packer.getResult(fill, height, floor, materials);
    // Cubes without a place stay in the results, so the list holds all nine and those left over
    // are told apart by their negative x.
    EXPECT_EQ(results.size(), 9u);
    int off = 0;
    for (const auto& r : results) {
        off += r.x < 0.0f ? 1 : 0;
    }
    // At least five, because no more than four fit; the search may also end with fewer placed.
    EXPECT_GE(off, 5);
}

// Placed items lie in the container on layer 0 with at least one empty
// cell between their set cells; a seed gives the same placement.
TEST(Packer, RandomItemsKeepTheirGap)
{
    for (unsigned seed = 1; seed <= 6; ++seed) {
        Items items, twins;
        for (int i = 0; i < 7; ++i) {
            // Sizes come from the seed and the item number: 2 to 7 in x, 2 to 8 in y and 1 to 5 in
            // z, so each item fits the 24 x 20 x 8 container. Seed 1 starts with an item of 3 x 7
            // x 2.
            const int sx = 2 + int((seed * 7 + i * 3) % 6), sy = 2 + int((seed * 5 + i * 11) % 7);
            const int sz = 1 + int((seed + i) % 5);
            items.push_back(vtest::randomGrid(sx, sy, sz, 0.5, seed * 100 + i));
            items.back()->itemId = uint16_t(i);
            items.back()->getFreeDegree();
            // Twins are copied after the id and the free degrees are set and before any packing,
            // so both packers start from equal items.
            twins.push_back(std::make_shared<PackItem>(*items.back()));
        }
        Packing packer(items, 24, 20, 8, 1.0f, false, true);
        packer.setSeed(seed);
        ASSERT_TRUE(packer.doPackZ0(0, nullptr, nullptr));
        int placed = 0;
        for (size_t a = 0; a < items.size(); ++a) {
            const PackItem& A = *items[a];
            if (A.packPos.x < 0) {
                continue;
            }
            ++placed;
            EXPECT_EQ(A.packPos.z, 0);
            // The sizes are read after packing and so belong to the item as it was turned, which
            // is how it has to fit.
            EXPECT_LE(A.packPos.x + A.sizeX, 24);
            EXPECT_LE(A.packPos.y + A.sizeY, 20);
            EXPECT_LE(A.sizeZ, 8);
            for (size_t b = a + 1; b < items.size(); ++b) {
                if (items[b]->packPos.x >= 0) {
                    // A distance of 1 means that cells touch, be it just at a corner; 2 leaves one
                    // empty cell between them. The check is on set cells and not on boxes, so the
                    // boxes of two items may overlap.
                    EXPECT_GE(vtest::cellGap(A, *items[b]), 2) << "seed " << seed << " items " << a << ", " << b;
                }
            }
        }
        // Without a least number of placed items the gap check could pass with no pair to look at.
        EXPECT_GE(placed, 3) << seed;

        Packing again(twins, 24, 20, 8, 1.0f, false, true);
        again.setSeed(seed);
        ASSERT_TRUE(again.doPackZ0(0, nullptr, nullptr));
        float f1, h1, f2, h2;
        std::vector<uint32_t> m1, m2;
        std::vector<packing3D::packmaterial_t> mat;
        const auto r1 = packer.getResult(f1, h1, m1, mat);
        const auto r2 = again.getResult(f2, h2, m2, mat);
        ASSERT_EQ(r1.size(), r2.size());
        for (size_t i = 0; i < r1.size(); ++i) {
            EXPECT_EQ(r1[i].itemId, r2[i].itemId);
            // Positions and matrices are compared exactly: with the same seed and items the second
            // run has to take the same steps.
            EXPECT_EQ(r1[i].x, r2[i].x);
            EXPECT_EQ(r1[i].y, r2[i].y);
            EXPECT_TRUE(std::equal(r1[i].matrix, r1[i].matrix + 16, r2[i].matrix));
        }
        EXPECT_EQ(m1, m2);
    }
}

TEST(Packer, FloorMapAndSecondResultCall)
{
    Items items = smallCubes(2, 2);
    Packing packer(items, 10, 10, 4, 1.0f, false, true);
    ASSERT_TRUE(packer.doPackZ0(3, nullptr, nullptr));
    float fill = 0, height = 0;
    // The two sevens are a marker: getResult swaps its map with this vector, so the old content
    // goes into the packer.
    std::vector<uint32_t> floor{7, 7};
    std::vector<packing3D::packmaterial_t> materials;
    packer.getResult(fill, height, floor, materials);
    ASSERT_EQ(floor.size(), 100u);
    // Two cubes cover 2 x 2 columns each, and each of those 8 columns holds the stack's height in
    // cells, 2.
    EXPECT_EQ(std::count(floor.begin(), floor.end(), 2u), 8);
    EXPECT_EQ(floor[0], 2u);
    std::vector<uint32_t> back;
    packer.getResult(fill, height, back, materials);
    // The second call gives back what the first one left there and not the map, so a caller has to
    // keep the map from the first call.
    EXPECT_EQ(back, (std::vector<uint32_t>{7, 7}));
}

// A grid taller than the container but allowed to lie down: it never
// stands on the floor upright, and every packed item gets an entry even
// when no pass places anything.
TEST(Packer, TallItemsNeverStandUpright)
{
    for (unsigned seed = 1; seed <= 4; ++seed) {
        // Without the cube the tall item is alone, and a pass without turns has nothing it can
        // place.
        for (bool withCube : {false, true}) {
            Items items;
            if (withCube) {
                items.push_back(vtest::solidItem(3, 3, 3, 1.0f, 0));
            }
            // The item is 8 cells tall in a container of 5. Lying down it is 2 or 3 high, so it
            // stays in the packing and is not sorted out as oversized.
            items.push_back(vtest::solidItem(2, 3, 8, 1.0f, 1));
            Packing packer(items, 20, 20, 5, 1.0f, false, false);
            packer.setSeed(seed);
            ASSERT_TRUE(packer.doPackZ0(3, nullptr, nullptr));
            float fill = 0, height = 0;
            std::vector<uint32_t> floor;
            std::vector<packing3D::packmaterial_t> materials;
            EXPECT_EQ(packer.getResult(fill, height, floor, materials).size(), items.size());
            const PackItem& tall = *items.back();
            // Off the platform the item may still stand upright, so its height is checked only
            // when it was placed.
            if (tall.packPos.x >= 0) {
                EXPECT_LE(tall.sizeZ, 5) << seed;
            }
        }
    }
}
