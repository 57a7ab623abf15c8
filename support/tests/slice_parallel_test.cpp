/*
 * Tests the two callbacks of parallelFor: the work may finish in whatever order, while the done
 * calls arrive on the calling thread in index order, after the work of their index. An exception
 * from either callback reaches the caller.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "ParallelFor.h"

using support::parallelFor;

TEST(SliceParallel, ResultsAndDoneCallsKeepIndexOrder)
{
    const std::thread::id caller = std::this_thread::get_id();
    std::vector<size_t> slots(500, 0);
    std::vector<size_t> done;
    parallelFor(
        slots.size(),
        [&](size_t i) {
            // Uneven work so that later indices often finish first.
            volatile size_t spin = (i % 7) * 2000;
            while (spin) --spin;
            // Index 6 counts down from 12000 and index 7 from 0, so 7 can finish first. Each index
            // writes its own slot, so no lock is needed.
            slots[i] = i * i;
        },
        [&](size_t i) {
            EXPECT_EQ(std::this_thread::get_id(), caller);
            EXPECT_EQ(slots[i], i * i);
            done.push_back(i);
        });
    ASSERT_EQ(done.size(), slots.size());
    for (size_t i = 0; i < done.size(); ++i) EXPECT_EQ(done[i], i);
    // An empty range must not call the work at all.
    parallelFor(0, [](size_t) { FAIL(); });
}

TEST(SliceParallel, TheLowestFailingIndexIsThrownAfterAllStop)
{
    std::vector<size_t> done;
    try {
        parallelFor(
            200,
            [](size_t i) {
                if (i == 50 || i == 120) throw std::runtime_error(std::to_string(i));
            },
            [&](size_t i) { done.push_back(i); });
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "50");
    }
    // Progress stops before the failure.
    EXPECT_LE(done.size(), 50u);
    // A failing report stops the loop as well.
    EXPECT_THROW(parallelFor(
                     100, [](size_t) {}, [](size_t i) {
                         if (i == 3) throw std::logic_error("report");
                     }),
                 std::logic_error);
}
