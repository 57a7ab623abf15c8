#pragma once

#include <algorithm>
#include <cstddef>
#include <exception>
#include <thread>
#include <vector>

namespace ivkit {

// Runs body(begin, end) over [0, n) in contiguous chunks on a few threads;
// small ranges stay on the calling thread. The body must only write what its
// own chunk owns. What a chunk throws (out of memory, mostly) is thrown again
// here once every chunk has finished, the lowest chunk's first; a thread that
// cannot be started leaves its chunk to the calling thread.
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
    const size_t chunk = (n + threads - 1) / threads;
    std::vector<std::exception_ptr> errors(threads);
    auto run = [&](size_t t) {
        const size_t begin = std::min(n, t * chunk);
        try {
            body(begin, std::min(n, begin + chunk));
        } catch (...) {
            errors[t] = std::current_exception();
        }
    };
    std::vector<std::thread> pool;
    pool.reserve(threads - 1);
    for (size_t t = 1; t < threads; ++t) {
        try {
            pool.emplace_back([&run, t] { run(t); });
        } catch (...) {
            run(t);
        }
    }
    run(0);
    for (std::thread& th : pool) {
        th.join();
    }
    for (const std::exception_ptr& e : errors) {
        if (e) {
            std::rethrow_exception(e);
        }
    }
}

} // namespace ivkit
