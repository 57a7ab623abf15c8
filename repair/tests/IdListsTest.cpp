#include <gtest/gtest.h>

#include <vector>

#include "IdLists.h"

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
    lists.allocate(std::vector<uint32_t>{2, 0, 3});
    ASSERT_EQ(lists.rowCount(), 3u);
    EXPECT_TRUE(lists[0].empty());
    lists.append(0, 7);
    lists.append(0, 8);
    lists.append(2, 1);
    EXPECT_EQ(row(lists, 0), (std::vector<uint32_t>{7, 8}));
    // Past its room the row moves aside, its neighbours untouched.
    lists.append(0, 9);
    lists.append(1, 5);
    EXPECT_EQ(row(lists, 0), (std::vector<uint32_t>{7, 8, 9}));
    EXPECT_EQ(row(lists, 1), (std::vector<uint32_t>{5}));
    EXPECT_EQ(row(lists, 2), (std::vector<uint32_t>{1}));

    lists.append(2, 1);
    lists.append(2, 4);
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

TEST(SparseIdLists, HoldsOnlyRowsWithIds)
{
    SparseIdLists<int32_t> lists;
    EXPECT_TRUE(lists.allEmpty());
    EXPECT_TRUE(lists.appendUnique(1000000, 4));
    EXPECT_FALSE(lists.appendUnique(1000000, 4));
    lists.append(1000000, 5);
    lists.append(1000000, 4);
    lists.removeFirst(1000000, 4);
    EXPECT_EQ(lists[1000000].toVector(), (std::vector<int32_t>{5, 4}));
    EXPECT_TRUE(lists[3].empty());
    lists.removeFirst(1000000, 5);
    lists.removeFirst(1000000, 4);
    EXPECT_TRUE(lists.allEmpty());
}
