#pragma once

#include <algorithm>
#include <cstddef>
#include <thread>
#include <vector>

namespace ivkit {

// Runs body(begin, end) over [0, n) in contiguous chunks on a few threads;
// small ranges stay on the calling thread. The body must only write what its
// own chunk owns.
template <typename Body>
void parallelFor(size_t n, Body body)
{
    constexpr size_t kMinChunk = 1u << 16;
    size_t threads = std::min<size_t>(std::max(1u, std::thread::hardware_concurrency()), 8);
    threads = std::min(threads, std::max<size_t>(1, n / kMinChunk));
    if (threads <= 1) {
        body(size_t(0), n);
        return;
    }
    std::vector<std::thread> pool;
    pool.reserve(threads - 1);
    const size_t chunk = (n + threads - 1) / threads;
    for (size_t t = 1; t < threads; ++t) {
        size_t begin = std::min(n, t * chunk);
        size_t end = std::min(n, begin + chunk);
        pool.emplace_back([=] { body(begin, end); });
    }
    body(size_t(0), std::min(n, chunk));
    for (std::thread& th : pool) {
        th.join();
    }
}

} // namespace ivkit
