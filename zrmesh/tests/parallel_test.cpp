/*
 * Checks the zrmesh thread pool and its page helpers through what a caller can observe: which
 * indices ran, on which thread, in what order, and which exception came back. Loop bodies record
 * into atomics, per-index slots or a locked set, and the test thread reads those records once the
 * loop has returned. Several tests repeat with a limit of one thread and with no limit, so the
 * single-threaded path has to give the same guarantees. A thread limit outlasts the call that sets
 * it, so tests set it through a scoped object that lifts it again.
 */
#include <gtest/gtest.h>

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "ProcessThreads.h"
#include "zrmesh/FreshPages.h"
#include "zrmesh/Parallel.h"

using namespace zrmesh;

namespace {

// Sets a thread limit for one scope and lifts it again.
struct ThreadLimit {
    // Limits do not nest: the destructor sets 0, not the limit that held before, so an inner scope
    // would also lift the outer one.
    explicit ThreadLimit(unsigned threads) { setThreadLimit(threads); }
    ~ThreadLimit() { setThreadLimit(0); }
};

// The threads that ran something, counted once each.
struct ThreadSet {
    // Loop bodies on different threads call add at once, and std::set does not allow concurrent
    // inserts. Tests read ids without the lock, so they must do that after the loop has returned.
    std::mutex lock;
    std::set<std::thread::id> ids;
    void add()
    {
        std::lock_guard<std::mutex> guard(lock);
        ids.insert(std::this_thread::get_id());
    }
};

// Uneven work, so that later indices often finish first.
void spin(size_t i)
{
    // The work cycles with i: index 6 counts down from 12000 while index 7 does nothing, so 7
    // tends to finish before 6. The volatile counter keeps the compiler from removing a loop that
    // has no other effect.
    volatile size_t n = (i % 7) * 2000;
    while (n) {
        n = n - 1;
    }
}

} // namespace

TEST(Parallel, LimitSetsTheThreadCountAndZeroLiftsIt)
{
    // Every core this process may run on, however many.
    cpu_set_t cpus;
    // Process id 0 means the calling thread. The affinity mask can hold fewer cores than the
    // machine has, for instance under taskset, and threadCount is expected to follow the mask.
    ASSERT_EQ(sched_getaffinity(0, sizeof(cpus), &cpus), 0);
    const unsigned machine = threadCount();
    EXPECT_EQ(machine, static_cast<unsigned>(CPU_COUNT(&cpus)));
    {
        ThreadLimit limit(3);
        EXPECT_EQ(threadCount(), std::min(3u, machine));
    }
    EXPECT_EQ(threadCount(), machine);
}

TEST(Parallel, EveryIndexOnceWithDoneInOrderFromTheCallingThread)
{
    for (unsigned threads : {1u, 4u, 0u}) {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        ThreadLimit limit(threads);
        const size_t n = 2000;
        // Atomic, so that an index run twice by two threads is counted as 2 rather than lost in a
        // race. The plain slots need no lock because each index writes its own element.
        std::vector<std::atomic<int>> runs(n);
        std::vector<size_t> slots(n, 0);
        std::vector<size_t> done;
        const std::thread::id caller = std::this_thread::get_id();
        // Neither this flag nor done is locked: both are touched only by the report callback,
        // which has to run on the calling thread, one call at a time.
        bool otherThread = false;
        parallelFor(
            n,
            [&](size_t i) {
                spin(i);
                ++runs[i];
                slots[i] = i * i;
            },
            [&](size_t i) {
                otherThread |= std::this_thread::get_id() != caller;
                // Every earlier index has finished.
                EXPECT_EQ(slots[i], i * i);
                done.push_back(i);
            });
        for (size_t i = 0; i < n; ++i) {
            ASSERT_EQ(runs[i], 1) << i;
        }
        EXPECT_FALSE(otherThread);
        ASSERT_EQ(done.size(), n);
        for (size_t k = 0; k < n; ++k) {
            ASSERT_EQ(done[k], k);
        }
    }
    bool called = false;
    parallelFor(0, [&](size_t) { called = true; }, [&](size_t) { called = true; });
    EXPECT_FALSE(called);
}

TEST(Parallel, TheLowestFailingIndexIsThrownAfterAllStop)
{
    for (unsigned threads : {1u, 4u, 0u}) {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        ThreadLimit limit(threads);
        std::vector<size_t> done;
        std::atomic<size_t> ran{0};
        try {
            parallelFor(
                100000,
                [&](size_t i) {
                    ++ran;
                    // Index 120 may fail first in time when threads overlap, yet the caller must
                    // see 50, as it would from a plain loop.
                    if (i == 50 || i == 120) {
                        throw std::runtime_error(std::to_string(i));
                    }
                },
                [&](size_t i) { done.push_back(i); });
            FAIL() << "no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "50");
        }
        // A failure has to keep remaining indices from being started; if the loop ran to its end
        // first, ran would reach 100000.
        EXPECT_LT(ran.load(), 100000u);
        // Reports stop before the failure.
        EXPECT_LE(done.size(), 50u);
        // A failing report ends the loop the same way.
        EXPECT_THROW(parallelFor(
                         1000, [](size_t) {},
                         [](size_t i) {
                             if (i == 3) {
                                 throw std::logic_error("report");
                             }
                         }),
                     std::logic_error);
    }
}

TEST(Parallel, ChunksCoverFixedRangesWithChunkZeroOnTheCaller)
{
    for (size_t count : {size_t(0), size_t(1), size_t(5), size_t(1000)}) {
        for (size_t chunks : {size_t(1), size_t(3), size_t(8), size_t(64)}) {
            SCOPED_TRACE(testing::Message() << count << " items, " << chunks << " chunks");
            // There are never more chunks than items, but the table has room for at least one: 5
            // items in 8 chunks use 5, and 0 items still give one entry.
            const size_t used = std::max<size_t>(1, std::min(chunks, count));
            std::vector<std::pair<size_t, size_t>> ranges(used, {0, 0});
            std::vector<int> seen(count, 0);
            std::thread::id chunkZero;
            parallelChunks(count, chunks, [&](size_t k, size_t begin, size_t end) {
                ranges[k] = {begin, end};
                for (size_t i = begin; i < end; ++i) {
                    ++seen[i];
                }
                if (k == 0) {
                    chunkZero = std::this_thread::get_id();
                }
            });
            for (int s : seen) {
                ASSERT_EQ(s, 1);
            }
            if (count == 0) {
                continue;
            }
            EXPECT_EQ(chunkZero, std::this_thread::get_id());
            for (size_t k = 0; k < used; ++k) {
                // Boundaries come from integer division, so each chunk ends where the next begins
                // and sizes differ by at most one: 1000 items in 3 chunks give 0 to 333, 333 to
                // 666 and 666 to 1000.
                EXPECT_EQ(ranges[k].first, count * k / used);
                EXPECT_EQ(ranges[k].second, count * (k + 1) / used);
            }
        }
    }
}

TEST(Parallel, RangesCoverEveryIndexOnceAndShortOnesStayHere)
{
    for (unsigned threads : {1u, 0u}) {
        ThreadLimit limit(threads);
        std::vector<std::atomic<int>> seen(100000);
        parallelRanges(seen.size(), 256, [&](size_t begin, size_t end) {
            EXPECT_LT(begin, end);
            for (size_t i = begin; i < end; ++i) {
                ++seen[i];
            }
        });
        for (size_t i = 0; i < seen.size(); ++i) {
            ASSERT_EQ(seen[i], 1) << i;
        }
        std::thread::id ranOn;
        // 100 items with a size argument of 100 count as short: the range has to run on the
        // calling thread even with the limit lifted. That is also why ranOn needs no lock.
        parallelRanges(100, 100, [&](size_t, size_t) { ranOn = std::this_thread::get_id(); });
        EXPECT_EQ(ranOn, std::this_thread::get_id());
    }
}

TEST(Parallel, OnTheCallerEveryLoopStaysOnTheCallingThread)
{
    const unsigned machine = threadCount();
    ThreadSet ran;
    std::atomic<size_t> items{0};
    runOnCaller([&] {
        EXPECT_EQ(threadCount(), 1u);
        parallelRanges(100000, 1, [&](size_t begin, size_t end) {
            ran.add();
            items += end - begin;
        });
        parallelChunks(1000, 8, [&](size_t, size_t begin, size_t end) {
            ran.add();
            items += end - begin;
        });
        parallelFor(1000, [&](size_t i) {
            ran.add();
            spin(i);
            ++items;
        });
        parallelTasks(100, threadCount(), [&](size_t, size_t slot) {
            EXPECT_EQ(slot, 0u);
            ran.add();
            ++items;
        });
    });
    // The sum of all four loops: 100000 + 1000 + 1000 + 100.
    EXPECT_EQ(items, 102100u);
    EXPECT_EQ(ran.ids, (std::set<std::thread::id>{std::this_thread::get_id()}));
    EXPECT_EQ(threadCount(), machine);
    // What the job throws, from inside a loop or outside, reaches the caller.
    EXPECT_THROW(runOnCaller([] {
                     // Only the piece that starts at 0 throws, so one exception has to cross both
                     // the loop and runOnCaller.
                     parallelRanges(10000, 1, [](size_t begin, size_t) {
                         if (begin == 0) {
                             throw std::runtime_error("inside");
                         }
                     });
                 }),
                 std::runtime_error);
    EXPECT_THROW(runOnCaller([] { throw std::out_of_range("outside"); }), std::out_of_range);
    EXPECT_EQ(threadCount(), machine);
}

TEST(Parallel, OnTheCallerEveryCallKeepsItsGuarantees)
{
    // What the pool guarantees holds on the caller too: every slot runs,
    // slot 0 first, and the lowest failing slot's exception comes back.
    runOnCaller([] {
        std::vector<size_t> order;
        try {
            parallelChunks(100, 8, [&](size_t k, size_t, size_t) {
                order.push_back(k);
                // Chunk 2 throws first and the loop still goes on to the end: its exception is
                // held back, the later one from chunk 5 is dropped, and chunk 2's is thrown after
                // all eight have run.
                if (k == 5 || k == 2) {
                    throw std::runtime_error("chunk " + std::to_string(k));
                }
            });
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "chunk 2");
        }
        EXPECT_EQ(order, (std::vector<size_t>{0, 1, 2, 3, 4, 5, 6, 7}));

        std::vector<int> seen;
        // The second function is the caller's own side, so with no other thread to help it runs
        // first and the first function follows.
        parallelInvoke(true, [&] { seen.push_back(1); }, [&] { seen.push_back(2); });
        EXPECT_EQ(seen, (std::vector<int>{2, 1}));

        std::vector<uint64_t> keys(10000);
        for (size_t i = 0; i < keys.size(); ++i) {
            // 7919 shares no factor with 10000, so the keys are every number from 0 to 9999 once,
            // out of order: 0, 7919, 5838 and so on.
            keys[i] = (i * 7919) % keys.size();
        }
        parallelSort(keys);
        EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));

        std::vector<size_t> told;
        parallelFor(50, [](size_t i) { spin(i); }, [&](size_t i) { told.push_back(i); });
        EXPECT_EQ(told.size(), 50u);
        EXPECT_TRUE(std::is_sorted(told.begin(), told.end()));

        // A background job runs here once it is waited for (or at its end),
        // and passes its failure on.
        const std::thread::id caller = std::this_thread::get_id();
        std::thread::id ranOn;
        BackgroundJob job([&] { ranOn = std::this_thread::get_id(); });
        job.wait();
        EXPECT_EQ(ranOn, caller);
        BackgroundJob failing([] { throw std::runtime_error("job"); });
        EXPECT_THROW(failing.wait(), std::runtime_error);
        int late = 0;
        {
            BackgroundJob unwaited([&] { ++late; });
        }
        EXPECT_EQ(late, 1);
    });
}

TEST(Parallel, OnTheCallerIsOneThreadsOwn)
{
    // Threads on the caller and threads on the pool at once: each sees its
    // own count, however they interleave; nested runOnCaller unwinds to
    // the machine's count.
    const unsigned machine = threadCount();
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        // t is captured by value because the loop changes it while earlier threads still read it.
        // The rest is captured by reference, so the joins below must come before those locals go
        // away.
        threads.emplace_back([&, t] {
            for (int round = 0; round < 50; ++round) {
                if (t % 2 == 0) {
                    runOnCaller([&] {
                        // The inner call ends first and must not end the outer one with it: the
                        // count has to stay 1 until the outer job returns, which the check after
                        // the loop looks at.
                        runOnCaller([&] { wrong += threadCount() != 1; });
                        const std::thread::id me = std::this_thread::get_id();
                        parallelRanges(5000, 1, [&](size_t, size_t) {
                            wrong += std::this_thread::get_id() != me;
                        });
                        wrong += threadCount() != 1;
                    });
                    wrong += threadCount() != machine;
                } else {
                    std::atomic<size_t> items{0};
                    parallelRanges(5000, 16, [&](size_t begin, size_t end) {
                        items += end - begin;
                        wrong += threadCount() != machine;
                    });
                    wrong += items != 5000;
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(wrong.load(), 0);
}

TEST(Parallel, SmallWorkStartsNoThread)
{
    // Run alone in its process (as the suite runs every test), the pool has
    // started no thread yet: work on the caller and work below its size must
    // leave it so.
    const size_t before = zrtest::processThreads();
    EXPECT_EQ(threadsFor(999, 1000), 1u);
    runOnCaller([] {
        parallelRanges(100000, 1, [](size_t, size_t) {});
        parallelChunks(1000, 8, [](size_t, size_t, size_t) {});
        parallelTasks(100, 8, [](size_t, size_t) {});
        parallelFor(100, [](size_t) {});
        parallelInvoke(true, [] {}, [] {});
        BackgroundJob job([] {});
        job.wait();
    });
    EXPECT_EQ(zrtest::processThreads(), before);
    EXPECT_EQ(threadsFor(1000, 1000), threadCount());
}

TEST(Parallel, TasksHandASlotToOneTaskAtATime)
{
    const size_t slots = 6;
    std::vector<std::atomic<int>> busy(slots);
    std::vector<std::atomic<int>> runs(500);
    std::atomic<bool> shared{false};
    parallelTasks(runs.size(), slots, [&](size_t task, size_t slot) {
        ASSERT_LT(slot, slots);
        // The old value of the counter tells whether another task holds the slot: 0 means free.
        // spin stretches the hold so that an overlap has time to show, and the decrement comes
        // last to keep the slot marked until the task is done.
        if (busy[slot]++ != 0) {
            shared = true;
        }
        spin(task);
        ++runs[task];
        --busy[slot];
    });
    EXPECT_FALSE(shared);
    for (auto& r : runs) {
        ASSERT_EQ(r, 1);
    }
}

TEST(Parallel, NestedLoopsShareOnePool)
{
    // Outer chunks far beyond the limit, each with loops of its own: the
    // work still runs on no more threads than the limit allows.
    ThreadLimit limit(3);
    ThreadSet threads;
    std::atomic<size_t> inner{0};
    // 64 outer chunks under a limit of 3 mean that inner loops start while outer chunks are still
    // waiting. If each nesting level brought threads of its own, the set would grow past 3.
    parallelChunks(64, 64, [&](size_t, size_t, size_t) {
        threads.add();
        parallelFor(20, [&](size_t i) {
            threads.add();
            spin(i);
            parallelRanges(1000, 10, [&](size_t b, size_t e) {
                threads.add();
                inner += e - b;
            });
        });
    });
    // 64 chunks times 20 indices times 1000 items, 1280000 in all, so a nested piece that is
    // dropped or run twice changes the sum.
    EXPECT_EQ(inner.load(), 64u * 20u * 1000u);
    EXPECT_LE(threads.ids.size(), 3u);
}

TEST(Parallel, ExceptionsOfEveryShapeReachTheCaller)
{
    for (unsigned threads : {1u, 0u}) {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        ThreadLimit limit(threads);
        EXPECT_THROW(parallelRanges(100000, 16,
                                    [](size_t b, size_t e) {
                                        if (b <= 777 && 777 < e) {
                                            throw std::runtime_error("range");
                                        }
                                    }),
                     std::runtime_error);
        // The lowest failing index wins however the pool splits the range,
        // and every piece below it has run.
        for (int round = 0; round < 20; ++round) {
            std::vector<std::atomic<int>> ran(100000);
            try {
                parallelRanges(ran.size(), 16, [&](size_t b, size_t e) {
                    for (size_t i = b; i < e; ++i) {
                        // Ten indices fail, from 9972 and 19945 up to 99729, so several pieces can
                        // throw at about the same time in each round.
                        if (i % 9973 == 9972) {
                            throw std::runtime_error(std::to_string(i));
                        }
                        ++ran[i];
                    }
                });
                FAIL() << "no exception";
            } catch (const std::runtime_error& e) {
                ASSERT_STREQ(e.what(), "9972");
            }
            // The piece that failed also counted its indices below 9972 before it threw. Indices
            // above are left unchecked, as the loop may or may not have reached them.
            for (size_t i = 0; i < 9972; ++i) {
                ASSERT_EQ(ran[i], 1) << i;
            }
        }
        // The lowest failing chunk wins, whatever finished first.
        try {
            parallelChunks(100, 10, [](size_t k, size_t, size_t) {
                if (k == 3 || k == 8) {
                    throw std::runtime_error(std::to_string(k));
                }
            });
            FAIL() << "no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "3");
        }
        std::atomic<size_t> started{0};
        EXPECT_THROW(parallelTasks(100000, 4,
                                   [&](size_t task, size_t) {
                                       ++started;
                                       if (task == 10) {
                                           throw std::out_of_range("task");
                                       }
                                   }),
                     std::out_of_range);
        EXPECT_LT(started.load(), 100000u);
        // From a loop inside a loop.
        EXPECT_THROW(parallelChunks(8, 8,
                                    [](size_t k, size_t, size_t) {
                                        // Chunk 5 alone throws, from its inner piece that starts
                                        // at 0, so the exception passes through the inner loop and
                                        // then the outer one with its type intact.
                                        parallelRanges(10000, 10, [k](size_t b, size_t) {
                                            if (k == 5 && b == 0) {
                                                throw std::length_error("inner");
                                            }
                                        });
                                    }),
                     std::length_error);
        // A failing loop around one leaves the inner loop whole.
        std::vector<std::atomic<int>> filled(8 * 10000);
        EXPECT_THROW(parallelChunks(8, 8,
                                    [&](size_t k, size_t, size_t) {
                                        if (k == 1) {
                                            throw std::runtime_error("outer");
                                        }
                                        // Chunk 1's failure concerns the outer loop only. An inner
                                        // loop that is already running must not take it as its own
                                        // and return early, or its counters would not all be 1.
                                        parallelRanges(10000, 10, [&](size_t b, size_t e) {
                                            for (size_t i = b; i < e; ++i) {
                                                ++filled[k * 10000 + i];
                                            }
                                        });
                                        for (size_t i = 0; i < 10000; ++i) {
                                            ASSERT_EQ(filled[k * 10000 + i], 1);
                                        }
                                    }),
                     std::runtime_error);
        // Both sides of an invoke run; the caller's side is thrown first.
        bool firstRan = false;
        try {
            parallelInvoke(
                true,
                [&] {
                    firstRan = true;
                    throw std::runtime_error("first");
                },
                [] { throw std::runtime_error("second"); });
            FAIL() << "no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "second");
        }
        EXPECT_TRUE(firstRan);
    }
}

TEST(Parallel, BackgroundJobRunsOnceAndPassesItsFailureOn)
{
    for (unsigned threads : {1u, 0u}) {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        ThreadLimit limit(threads);
        int runs = 0;
        BackgroundJob job([&] { ++runs; });
        job.wait();
        job.wait();
        EXPECT_EQ(runs, 1);

        BackgroundJob failing([] { throw std::runtime_error("job"); });
        // Once wait has thrown, the destructor of failing still runs at the end of the scope and
        // has to leave quietly, as a throw from a destructor would by default end the process.
        EXPECT_THROW(failing.wait(), std::runtime_error);

        // Left unwaited: the destructor waits.
        std::atomic<int> late{0};
        {
            BackgroundJob unwaited([&] { ++late; });
        }
        EXPECT_EQ(late.load(), 1);
    }
}

TEST(FreshPages, TakingPagesKeepsContentsAndSizes)
{
    // Below and above the size worth taking, vectors empty and partly
    // filled, storage at an odd offset: what resize would give, bit for bit.
    for (size_t n : {size_t(0), size_t(1), size_t(1000), size_t(3) << 20}) {
        for (size_t kept : {size_t(0), size_t(7)}) {
            // The marker value makes it visible if taking pages overwrites the elements already
            // there. With 7 kept, the new storage starts 28 bytes into the block.
            std::vector<uint32_t> v(kept, 0xDEADBEEFu);
            resizeTaken(v, n + kept);
            ASSERT_EQ(v.size(), n + kept);
            EXPECT_EQ(std::count(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(kept), 0xDEADBEEFu),
                      static_cast<std::ptrdiff_t>(kept));
            EXPECT_TRUE(std::all_of(v.begin() + static_cast<std::ptrdiff_t>(kept), v.end(),
                                    [](uint32_t x) { return x == 0; }))
                << n << " new, " << kept << " kept";
        }
    }
    // Shrinking is a plain resize.
    std::vector<uint32_t> v(100, 5);
    resizeTaken(v, 10);
    EXPECT_EQ(v, std::vector<uint32_t>(10, 5));

    // Memory already written keeps what it holds, whatever its bounds.
    std::vector<unsigned char> bytes((size_t(9) << 20) + 3);
    for (size_t i = 0; i < bytes.size(); ++i) {
        // Zero appears once in every 256 bytes of this pattern, so a page that had been cleared
        // would differ almost everywhere.
        bytes[i] = static_cast<unsigned char>(i * 7 + 1);
    }
    for (size_t offset : {size_t(0), size_t(1), size_t(4095), size_t(5) << 20}) {
        takePages(bytes.data() + offset, bytes.size() - offset);
        adviseLargePages(bytes.data() + offset, bytes.size() - offset);
    }
    size_t differing = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
        differing += bytes[i] != static_cast<unsigned char>(i * 7 + 1);
    }
    EXPECT_EQ(differing, 0u);
}
