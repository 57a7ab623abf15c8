#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>

#include "core/SmallIds.h"

using zrrepair::SmallIds;

// Every value from -1 to the largest comes back, on both sides of each
// change of width, and the initial value fills every entry.
TEST(SmallIds, HoldEveryValueUpToTheLargest)
{
    for (int64_t largest : {int64_t(-1), int64_t(0), int64_t(253), int64_t(254), int64_t(255), int64_t(65533),
                            int64_t(65534), int64_t(65535), int64_t(3000000)}) {
        for (int32_t initial : {-1, 0}) {
            if (initial > largest) {
                continue;
            }
            SmallIds ids(5, largest, initial);
            ASSERT_EQ(ids.size(), 5u);
            for (size_t i = 0; i < 5; ++i) {
                EXPECT_EQ(ids[i], initial) << largest;
            }
            ids.set(1, static_cast<int32_t>(largest));
            ids.set(2, -1);
            ids.set(3, static_cast<int32_t>(largest / 2));
            EXPECT_EQ(ids[0], initial) << largest;
            EXPECT_EQ(ids[1], largest) << largest;
            EXPECT_EQ(ids[2], -1) << largest;
            EXPECT_EQ(ids[3], largest / 2) << largest;
            EXPECT_EQ(ids[4], initial) << largest;
        }
    }
    EXPECT_THROW(SmallIds(3, -2, -1), std::out_of_range);
    EXPECT_THROW(SmallIds(3, 4, 5), std::out_of_range);
    SmallIds none;
    EXPECT_EQ(none.size(), 0u);
    // An empty mesh's list, with either initial value.
    EXPECT_EQ(SmallIds(0, 0, 0).size(), 0u);
    EXPECT_EQ(SmallIds(0, 5, -1).size(), 0u);
}
