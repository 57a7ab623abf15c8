#pragma once

#include <cstddef>
#include <functional>

namespace zrslicer {

// The engine's one way to go parallel. body(i) runs once for every i in
// [0, count) on worker threads; each index writes only its own results, so
// callers assemble them in index order and the output never depends on
// thread timing. Meanwhile the calling thread calls progress(k) for k = 1 to
// count, once each and in order, as soon as indices 0 to k - 1 have all
// finished: progress comes from that thread only, never goes down, and its
// sequence of calls is the same on every run. The first exception a body
// (or progress) throws stops the indices not yet started and is rethrown
// here once every worker has ended.
void parallelFor(std::size_t count, const std::function<void(std::size_t)>& body,
                 const std::function<void(std::size_t done)>& progress = {});

// Worker threads parallelFor uses: the processor count unless set.
unsigned parallelWorkers();
// 0 goes back to the processor count. Tests use it to compare thread counts.
void setParallelWorkers(unsigned workers);

}  // namespace zrslicer
