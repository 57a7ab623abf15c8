// The boolean kit's own loop helper: it lives in the kit module, which links
// none of the libraries, so it is tested from its header.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <vector>

#include "../kit/src/Parallel.h"

namespace {

constexpr size_t kCount = size_t(1) << 20; // enough for several threads

// A failing chunk, on a helper thread or the calling one, no longer ends the
// program: the boolean gives up as it does when memory runs out anywhere else.
TEST(KitParallel, WhatAChunkThrowsReachesTheCallerOnceAllHaveRun)
{
    struct Case {
        const char* what;
        size_t failAt; // the chunk that holds this index throws
    } cases[] = {{"a helper thread's chunk", kCount - 1}, {"the calling thread's chunk", 0},
                 {"two chunks: the lower one's", kCount / 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::atomic<int>> seen(kCount);
        std::atomic<size_t> chunks{0};
        try {
            ivkit::parallelFor(kCount, [&](size_t begin, size_t end) {
                ++chunks;
                for (size_t i = begin; i < end; ++i) {
                    ++seen[i];
                }
                if (begin <= c.failAt && c.failAt < end) {
                    throw std::runtime_error("chunk at " + std::to_string(begin));
                }
                if (c.failAt == kCount / 2 && end == kCount) {
                    throw std::runtime_error("last chunk");
                }
            });
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& e) {
            // With more than one chunk the last one is not the lower failure.
            if (chunks > 1 && c.failAt == kCount / 2) {
                EXPECT_STRNE(e.what(), "last chunk");
            }
        }
        for (size_t i = 0; i < kCount; ++i) {
            ASSERT_EQ(seen[i].load(), 1) << i;
        }
    }
}

TEST(KitParallel, EveryIndexOnceInContiguousChunks)
{
    for (size_t n : {size_t(0), size_t(10), kCount + 7}) {
        std::vector<std::atomic<int>> seen(n);
        ivkit::parallelFor(n, [&](size_t begin, size_t end) {
            for (size_t i = begin; i < end; ++i) {
                ++seen[i];
            }
        });
        for (size_t i = 0; i < n; ++i) {
            ASSERT_EQ(seen[i].load(), 1) << n << " " << i;
        }
    }
}

} // namespace
