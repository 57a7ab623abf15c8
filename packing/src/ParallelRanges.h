#pragma once

#include <algorithm>
#include <cstddef>
#include <exception>
#include <thread>
#include <vector>

namespace packing3D {

// Threads a step may use: the machine's, at most 8.
inline unsigned workerCount()
{
    return std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
}

// body(begin, end) over contiguous pieces of [0, count), at least grain
// items each; the calling thread takes the first piece. What a piece throws
// is thrown again here after all pieces are done.
template <typename Body>
void parallelRanges(size_t count, size_t grain, Body body)
{
    const size_t pieces = std::max<size_t>(1, std::min<size_t>(workerCount(), count / std::max<size_t>(grain, 1)));
    if (pieces == 1) {
        body(size_t(0), count);
        return;
    }
    std::vector<std::exception_ptr> errors(pieces);
    auto run = [&](size_t k) {
        try {
            body(count * k / pieces, count * (k + 1) / pieces);
        } catch (...) {
            errors[k] = std::current_exception();
        }
    };
    std::vector<std::thread> threads;
    size_t started = 1;
    try {
        threads.reserve(pieces - 1);
        for (; started < pieces; ++started) {
            threads.emplace_back(run, started);
        }
    } catch (...) {
        // Pieces without a thread run here.
    }
    run(0);
    for (size_t k = started; k < pieces; ++k) {
        run(k);
    }
    for (std::thread& t : threads) {
        t.join();
    }
    for (const std::exception_ptr& e : errors) {
        if (e) {
            std::rethrow_exception(e);
        }
    }
}

} // namespace packing3D
