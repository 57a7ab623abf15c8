/*
 * Checks the three id-row containers and the order-keeping duplicate remover through their public
 * calls alone. Packed rows are tested with small hand-traced edits. Rows of fixed room are tested
 * by making the same calls on a plain IdLists, which serves as the reference: both are built in
 * bulk, run through a random script and compared row by row. Order inside a row counts everywhere,
 * since rows are compared as vectors.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "BuildRows.h"
#include "IdLists.h"
#include "zrmesh/Parallel.h"

using zrrepair::FixedIdLists;
using zrrepair::IdLists;
using zrrepair::SparseIdLists;
using zrrepair::uniqueInOrder;

namespace {

template <typename T>
std::vector<T> row(const IdLists<T>& lists, size_t r)
{
    return lists[r].toVector();
}

} // namespace

TEST(IdLists, PackedRowsGrowShrinkAndMoveAside)
{
    IdLists<uint32_t> lists;
    // The numbers are room per row, not length: three rows exist at once, yet they read empty
    // until something is appended.
    lists.allocate(std::vector<uint32_t>{2, 0, 3});
    ASSERT_EQ(lists.rowCount(), 3u);
    EXPECT_TRUE(lists[0].empty());
    lists.append(0, 7);
    lists.append(0, 8);
    lists.append(2, 1);
    EXPECT_EQ(row(lists, 0), (std::vector<uint32_t>{7, 8}));
    // Past its room the row moves aside, its neighbours untouched.
    lists.append(0, 9);
    // Row 1 was given room 0, so even its first id has to find room elsewhere.
    lists.append(1, 5);
    EXPECT_EQ(row(lists, 0), (std::vector<uint32_t>{7, 8, 9}));
    EXPECT_EQ(row(lists, 1), (std::vector<uint32_t>{5}));
    EXPECT_EQ(row(lists, 2), (std::vector<uint32_t>{1}));

    lists.append(2, 1);
    lists.append(2, 4);
    // Row 2 is {1, 1, 4} here. Only the first 1 goes, which leaves {1, 4}; the removeAll below
    // then takes both ends of {1, 4, 1}.
    lists.removeFirst(2, 1);
    EXPECT_EQ(row(lists, 2), (std::vector<uint32_t>{1, 4}));
    lists.append(2, 1);
    lists.removeAll(2, 1);
    EXPECT_EQ(row(lists, 2), (std::vector<uint32_t>{4}));
    // Freed room is used again before the row moves.
    lists.append(2, 6);
    lists.append(2, 7);
    EXPECT_EQ(row(lists, 2), (std::vector<uint32_t>{4, 6, 7}));
    lists.removeAll(0, 8);
    EXPECT_EQ(row(lists, 0), (std::vector<uint32_t>{7, 9}));

    // The return value tells whether the id was added: 7 is already in {7, 9}, 3 is not.
    EXPECT_FALSE(lists.appendUnique(0, 7));
    EXPECT_TRUE(lists.appendUnique(0, 3));
    lists.clearRow(0);
    lists.clearRow(2);
    EXPECT_TRUE(lists[0].empty());
    EXPECT_TRUE(lists[2].empty());
    EXPECT_EQ(row(lists, 1), (std::vector<uint32_t>{5}));
}

TEST(IdLists, RowsBeyondTheLastReadEmptyAndAreAddedOnWrite)
{
    IdLists<int32_t> lists;
    lists.reset(2);
    EXPECT_TRUE(lists[5].empty());
    // Writing to row 4 of a two-row list adds rows 2, 3 and 4, the first two of them empty.
    lists.append(4, 11);
    EXPECT_EQ(lists.rowCount(), 5u);
    EXPECT_TRUE(lists[3].empty());
    EXPECT_EQ(row(lists, 4), (std::vector<int32_t>{11}));
    lists.append(3, 2);
    lists.append(4, 12);
    EXPECT_EQ(row(lists, 3), (std::vector<int32_t>{2}));
    EXPECT_EQ(row(lists, 4), (std::vector<int32_t>{11, 12}));
}

TEST(IdLists, UniqueInOrderKeepsFirstOccurrences)
{
    std::vector<int> small{3, 1, 3, 2, 1};
    uniqueInOrder(small);
    EXPECT_EQ(small, (std::vector<int>{3, 1, 2}));

    // Long lists take another path; the result must be the same.
    std::vector<int> big;
    std::vector<int> expected;
    for (int i = 0; i < 100; ++i) {
        // 37 and 41 share no factor, so the values run 0, 37, 33 and so on through all 41
        // remainders before repeating. Pushed in pairs, they give 200 entries with 41 distinct
        // ones, both adjacent and far-apart duplicates.
        big.push_back((i * 37) % 41);
        big.push_back((i * 37) % 41);
    }
    for (int v : big) {
        if (std::find(expected.begin(), expected.end(), v) == expected.end()) {
            expected.push_back(v);
        }
    }
    uniqueInOrder(big);
    EXPECT_EQ(big, expected);
}

namespace {

// Rows of fixed room must hold, row by row, what plain rows hold after the
// same calls: same ids, same order, same row count.
template <size_t Room>
void expectSameRows(const IdLists<uint32_t>& plain, const FixedIdLists<uint32_t, Room>& fixed,
                    const std::string& step)
{
    ASSERT_EQ(fixed.rowCount(), plain.rowCount()) << step;
    // The two extra rows lie past the last one and must read alike on both kinds.
    for (size_t r = 0; r < plain.rowCount() + 2; ++r) {
        ASSERT_EQ(fixed[r].toVector(), plain[r].toVector()) << step << ", row " << r;
    }
}

// Row r of a bulk build: mostly within the room, some rows longer (an edge
// of many faces), some empty.
void collectRow(size_t r, std::vector<uint32_t>& list)
{
    // The test for 7 comes first, so row 77 is empty although 11 divides it too. Row 11 gets 3 + 1
    // = 4 ids and row 44 gets 3 + 4 = 7, past the room of 2 or 3; other rows get one to three.
    size_t n = r % 7 == 0 ? 0 : (r % 11 == 0 ? 3 + r % 5 : 1 + r % 3);
    for (size_t k = 0; k < n; ++k) {
        list.push_back(static_cast<uint32_t>((r * 31 + k * 17) % 1000));
    }
}

// Built in bulk, then a scripted run of every call on random rows (within
// the room, past it, beyond the last row) on both kinds.
template <size_t Room>
void compareWithPlainRows(unsigned threads)
{
    zrmesh::setThreadLimit(threads);
    constexpr size_t kRows = 5000;
    IdLists<uint32_t> plain;
    FixedIdLists<uint32_t, Room> fixed;
    zrrepair::buildRows(plain, kRows, collectRow);
    zrrepair::buildRows(fixed, kRows, collectRow);
    expectSameRows(plain, fixed, "bulk build");

    // The same call on both kinds; what they return must agree.
    auto both = [&](auto call) { return call(plain) == call(fixed); };
    // A fixed seed repeats the same script on each run; adding Room gives the two rooms different
    // scripts.
    std::mt19937 random(7 + Room);
    for (int step = 0; step < 20000; ++step) {
        // About one step in 64 aims at the row just past the end or up to two further, so growth
        // on write is exercised as well.
        const size_t row = random() % 64 == 0 ? plain.rowCount() + random() % 3 : random() % plain.rowCount();
        // With only six values, duplicates and successful removals are frequent.
        const uint32_t value = static_cast<uint32_t>(random() % 6);
        const unsigned call = random() % 8;
        // Clearing needs call 7 and this one-in-16 draw together, about one step in 128, so rows
        // have time to grow long. Call 7 without it does nothing.
        const bool clears = random() % 16 == 0;
        bool agree = true;
        if (call < 3) {
            // The comma gives calls made only for their effect a value of 0, so that both can
            // compare them like the calls that return something.
            agree = both([&](auto& l) { return l.append(row, value), 0; });
        } else if (call == 3) {
            agree = both([&](auto& l) { return l.appendUnique(row, value); });
        } else if (call == 4) {
            agree = both([&](auto& l) { return l.removeAll(row, value), 0; });
        } else if (call == 5) {
            agree = both([&](auto& l) { return l.removeFirst(row, value), 0; });
        } else if (call == 6) {
            agree = both([&](auto& l) { return l.contains(row, value); });
        } else if (clears) {
            agree = both([&](auto& l) { return l.clearRow(row), 0; });
        }
        ASSERT_TRUE(agree) << "step " << step;
        // Comparing all rows is slow next to one edit, so it is done only every 2000 steps.
        if (step % 2000 == 0) {
            expectSameRows(plain, fixed, "step " + std::to_string(step));
        }
    }
    expectSameRows(plain, fixed, "after the edits");

    both([](auto& l) { return l.reset(40), 0; });
    expectSameRows(plain, fixed, "reset");
    // Rows 0 to 2 get four ids each, row 0 for example {0, 3, 6, 9}, which is past either room.
    for (uint32_t k = 0; k < 12; ++k) {
        both([&](auto& l) { return l.append(k % 3, k), 0; });
    }
    both([](auto& l) { return l.append(45, 1), 0; });
    expectSameRows(plain, fixed, "appends after reset");
    both([](auto& l) { return l.clear(), 0; });
    expectSameRows(plain, fixed, "clear");
    zrmesh::setThreadLimit(0);
}

} // namespace

TEST(FixedIdLists, HoldWhatPlainRowsHoldThroughEveryCall)
{
    for (unsigned threads : {1u, 3u, 0u}) {
        SCOPED_TRACE(threads);
        compareWithPlainRows<2>(threads);
        compareWithPlainRows<3>(threads);
    }
}

TEST(FixedIdLists, LongRowsMoveAsideAndStayInOrder)
{
    FixedIdLists<uint32_t, 2> lists;
    lists.reset(3);
    lists.append(1, 4);
    lists.append(1, 5);
    // Past the room: the row moves, its neighbours keep their slots.
    lists.append(1, 6);
    lists.append(0, 9);
    lists.append(2, 8);
    EXPECT_EQ(lists[1].toVector(), (std::vector<uint32_t>{4, 5, 6}));
    EXPECT_EQ(lists[0].toVector(), std::vector<uint32_t>{9});
    EXPECT_EQ(lists[2].toVector(), std::vector<uint32_t>{8});
    // A moved row that shrinks back into the room stays a whole row.
    lists.removeFirst(1, 4);
    // The moved row shrinks from {4, 5, 6} to {5}, then grows to three ids again, so it crosses
    // the room of 2 in both directions.
    lists.removeAll(1, 6);
    EXPECT_EQ(lists[1].toVector(), std::vector<uint32_t>{5});
    lists.append(1, 7);
    lists.append(1, 3);
    EXPECT_EQ(lists[1].toVector(), (std::vector<uint32_t>{5, 7, 3}));
    lists.clearRow(1);
    EXPECT_TRUE(lists[1].empty());
    lists.append(1, 2);
    EXPECT_EQ(lists[1].toVector(), std::vector<uint32_t>{2});
    EXPECT_EQ(lists[0].toVector(), std::vector<uint32_t>{9});
}

TEST(SparseIdLists, HoldsOnlyRowsWithIds)
{
    SparseIdLists<int32_t> lists;
    EXPECT_TRUE(lists.allEmpty());
    // Row 1000000 is written with no allocation or reset before it.
    EXPECT_TRUE(lists.appendUnique(1000000, 4));
    EXPECT_FALSE(lists.appendUnique(1000000, 4));
    lists.append(1000000, 5);
    lists.append(1000000, 4);
    // The row is {4, 5, 4}; dropping the first 4 leaves {5, 4}, which shows that the later copy
    // keeps its place.
    lists.removeFirst(1000000, 4);
    EXPECT_EQ(lists[1000000].toVector(), (std::vector<int32_t>{5, 4}));
    EXPECT_TRUE(lists[3].empty());
    lists.removeFirst(1000000, 5);
    lists.removeFirst(1000000, 4);
    // A row whose last id was removed must no longer count as filled.
    EXPECT_TRUE(lists.allEmpty());
}
