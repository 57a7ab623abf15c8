#pragma once

#include <cstdint>
#include <type_traits>

#include "zrmesh/Parallel.h"

namespace zrrepair {

// The counting passes add to counters that other threads add to as well.
// On one thread a plain add gives the same counts: a locked add there only
// makes each cache miss of the loop wait for the one before it.
using SharedCounts = std::true_type;
using OwnCounts = std::false_type;

// Adds one and returns the count before.
inline uint32_t countUp(SharedCounts, uint32_t& counter)
{
    return __atomic_fetch_add(&counter, 1u, __ATOMIC_RELAXED);
}
inline uint32_t countUp(OwnCounts, uint32_t& counter)
{
    return counter++;
}

// body(OwnCounts{}) where every loop runs on this thread, else
// body(SharedCounts{}). The plain form runs marked as the caller's own, so
// its loops stay on this thread even if the pool's limit changes meanwhile.
template <class Body>
void withCounts(Body&& body)
{
    if (zrmesh::threadCount() <= 1) {
        zrmesh::runOnCaller([&] { body(OwnCounts{}); });
    } else {
        body(SharedCounts{});
    }
}

} // namespace zrrepair
