#pragma once

#include <cstddef>
#include <functional>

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

} // namespace zrrepair
