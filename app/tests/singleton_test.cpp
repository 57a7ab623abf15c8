/*
 * Checks that a singleton whose constructor throws stays unbuilt, so that a later call constructs
 * it in full and further calls return that same object.
 */
#include "back/Singleton.h"

#include <gtest/gtest.h>

#include <new>
#include <vector>

namespace {

// Runs out of memory half-way on its first construction.
struct FailsFirstTime {
    static inline int attempts = 0;
    FailsFirstTime() : first(1000, 7)
    {
        // The count rises before the throw, so the failed try is 1 and the retry 2.
        if (++attempts == 1)
            throw std::bad_alloc();
        second.assign(500, 9);
    }
    std::vector<int> first, second;
};

} // namespace

TEST(Singleton, ConstructorThatThrowsLeavesNoInstance)
{
    EXPECT_THROW(Singleton<FailsFirstTime>::instance(), std::bad_alloc);
    FailsFirstTime* built = Singleton<FailsFirstTime>::instance();
    ASSERT_NE(built, nullptr);
    EXPECT_EQ(FailsFirstTime::attempts, 2);
    EXPECT_EQ(built->first.size(), 1000u);
    EXPECT_EQ(built->second.size(), 500u);
    EXPECT_EQ(Singleton<FailsFirstTime>::instance(), built);
    EXPECT_EQ(FailsFirstTime::attempts, 2);
}
