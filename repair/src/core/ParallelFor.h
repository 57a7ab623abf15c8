#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace zrrepair {

// Upper bound of worker threads per call; 0 restores the default (the
// hardware's thread count).
void setMaxThreads(unsigned threads);
unsigned maxThreads();

// Runs body(begin, end) over consecutive slices of [0, count), on up to
// maxThreads() threads; ranges below minSlice items run on the caller alone.
// Each slice writes only its own items, so results do not depend on timing.
// The first exception of a slice is rethrown on the caller.
void parallelFor(size_t count, size_t minSlice, const std::function<void(size_t, size_t)>& body);

// The indices i of [0, count) for which pick(i) holds, in ascending order;
// pick runs once per index, on any thread.
std::vector<int32_t> collectInOrder(size_t count, const std::function<bool(size_t)>& pick);

} // namespace zrrepair
