/*
 * Runs parallelFor with one, several and the default number of workers and checks that each index
 * runs once, that progress arrives on the calling thread as 1 to n, and that an exception from
 * either callback reaches the caller. The worker count set by setParallelWorkers outlives a test,
 * so both tests set it back to 0 at the end.
 */
#include "zrslicer/parallel_for.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace zrslicer;

TEST(ParallelFor, EveryIndexOnceWithProgressFromTheCallingThread) {
  for (unsigned workers : {1u, 4u, 0u}) {
    SCOPED_TRACE(testing::Message() << workers << " workers");
    setParallelWorkers(workers);
    const size_t n = 2000;
    std::vector<std::atomic<int>> runs(n);
    // reports and otherThread need no lock as long as progress runs on the calling thread, which
    // is what otherThread checks.
    std::vector<size_t> reports;
    const std::thread::id caller = std::this_thread::get_id();
    bool otherThread = false;
    parallelFor(
        n, [&](size_t i) { ++runs[i]; },
        [&](size_t done) {
          otherThread |= std::this_thread::get_id() != caller;
          reports.push_back(done);
        });
    for (size_t i = 0; i < n; ++i) ASSERT_EQ(runs[i], 1) << i;
    EXPECT_FALSE(otherThread);
    // Every count once, in order, whatever the threads did.
    ASSERT_EQ(reports.size(), n);
    for (size_t k = 0; k < n; ++k) ASSERT_EQ(reports[k], k + 1);
  }
  setParallelWorkers(0);

  bool called = false;
  parallelFor(0, [&](size_t) { called = true; }, [&](size_t) { called = true; });
  EXPECT_FALSE(called);
}

TEST(ParallelFor, FirstFailureStopsTheRestAndIsRethrown) {
  for (unsigned workers : {1u, 4u}) {
    setParallelWorkers(workers);
    std::atomic<size_t> ran{0};
    EXPECT_THROW(parallelFor(100000,
                             [&](size_t i) {
                               ++ran;
                               if (i == 10) throw std::runtime_error("bad layer");
                             }),
                 std::runtime_error);
    // Indices already handed out may still run after index 10 throws, so the count isn't fixed,
    // only below the full 100000.
    EXPECT_LT(ran.load(), 100000u);
    // A failing progress report ends the loop the same way.
    EXPECT_THROW(parallelFor(1000, [](size_t) {}, [](size_t) { throw std::runtime_error("report"); }),
                 std::runtime_error);
  }
  setParallelWorkers(0);
}
