#pragma once

#include <algorithm>
#include <cstddef>
#include <exception>
#include <thread>
#include <vector>

namespace graph {

// Threads for one parallel step: the hardware's, at most eight.
inline unsigned workerCount()
{
    unsigned n = std::thread::hardware_concurrency();
    return std::max(1u, std::min(n, 8u));
}

// Runs fn(chunk, begin, end) over [0, count) in contiguous chunks, one thread
// per chunk; a chunk whose thread cannot be started runs here. Chunk k always
// covers the same indices, so results gathered per chunk come out in index
// order. The first exception is passed on once every chunk has finished.
template <class Fn>
void parallelFor(size_t count, size_t chunks, Fn fn)
{
    chunks = std::max<size_t>(1, std::min(chunks, count));
    if (chunks == 1) {
        fn(size_t(0), size_t(0), count);
        return;
    }
    std::vector<std::exception_ptr> failures(chunks);
    auto run = [&](size_t k) {
        try {
            fn(k, count * k / chunks, count * (k + 1) / chunks);
        } catch (...) {
            failures[k] = std::current_exception();
        }
    };
    std::vector<std::thread> threads;
    threads.reserve(chunks - 1);
    for (size_t k = 1; k < chunks; ++k) {
        try {
            threads.emplace_back(run, k);
        } catch (...) {
            run(k);
        }
    }
    run(0);
    for (std::thread& t : threads) {
        t.join();
    }
    for (const std::exception_ptr& e : failures) {
        if (e) {
            std::rethrow_exception(e);
        }
    }
}

// Runs first on a new thread when parallel is set (here when none can be
// started) and second here; an exception from either is passed on once both
// have finished.
template <class First, class Second>
void forkJoin(bool parallel, First first, Second second)
{
    if (!parallel) {
        first();
        second();
        return;
    }
    std::exception_ptr failure;
    std::thread worker;
    try {
        worker = std::thread([&] {
            try {
                first();
            } catch (...) {
                failure = std::current_exception();
            }
        });
    } catch (...) {
        first();
        second();
        return;
    }
    try {
        second();
    } catch (...) {
        worker.join();
        throw;
    }
    worker.join();
    if (failure) {
        std::rethrow_exception(failure);
    }
}

} // namespace graph
