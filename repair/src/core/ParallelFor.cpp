/*
 * Runs a callback over consecutive slices of an index range, the first on the calling thread and
 * the others on threads started for the call. An exception is kept per slice and raised again only
 * after all threads are joined. collectInOrder builds on this: each block of indices fills its own
 * list, and the lists are joined in block order, so timing cannot change the result.
 */
#include "core/ParallelFor.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

namespace zrrepair {

namespace {
std::atomic<unsigned> g_maxThreads{0};
}

void setMaxThreads(unsigned threads) { g_maxThreads = threads; }

unsigned maxThreads()
{
    unsigned n = g_maxThreads;
    if (n == 0) {
        // hardware_concurrency may return 0 when the count is unknown; at least one thread is
        // assumed.
        n = std::max(1u, std::thread::hardware_concurrency());
    }
    return n;
}

void parallelFor(size_t count, size_t minSlice, const std::function<void(size_t, size_t)>& body)
{
    if (count == 0) {
        return;
    }
    // Rounded up: 10 items with minSlice 4 on 8 threads give 3 slices, cut at 0, 3, 6 and 10. A
    // minSlice of 0 counts as 1.
    size_t slices = std::min<size_t>(maxThreads(), (count + std::max<size_t>(minSlice, 1) - 1) /
                                                       std::max<size_t>(minSlice, 1));
    if (slices <= 1) {
        body(0, count);
        return;
    }
    std::vector<std::exception_ptr> errors(slices);
    auto run = [&](size_t s) {
        try {
            body(count * s / slices, count * (s + 1) / slices);
        } catch (...) {
            errors[s] = std::current_exception();
        }
    };
    std::vector<std::thread> threads;
    threads.reserve(slices - 1);
    size_t s = 1;
    for (; s < slices; ++s) {
        try {
            threads.emplace_back(run, s);
        } catch (const std::system_error&) {
            // s stays at the first slice without a thread.
            break;
        }
    }
    // Slices that got no thread run here.
    for (size_t rest = s; rest < slices; ++rest) {
        run(rest);
    }
    run(0);
    // Joined before any rethrow, since the threads still use run and errors by reference.
    for (std::thread& t : threads) {
        t.join();
    }
    for (const std::exception_ptr& e : errors) {
        if (e) {
            std::rethrow_exception(e);
        }
    }
}

std::vector<int32_t> collectInOrder(size_t count, const std::function<bool(size_t)>& pick)
{
    constexpr size_t kSlice = 1 << 16;
    const size_t slices = (count + kSlice - 1) / kSlice;
    std::vector<std::vector<int32_t>> parts(slices);
    parallelFor(slices, 1, [&](size_t first, size_t last) {
        for (size_t s = first; s < last; ++s) {
            for (size_t i = s * kSlice; i < std::min(count, (s + 1) * kSlice); ++i) {
                if (pick(i)) {
                    parts[s].push_back(static_cast<int32_t>(i));
                }
            }
        }
    });
    std::vector<int32_t> out;
    size_t total = 0;
    for (const std::vector<int32_t>& part : parts) {
        total += part.size();
    }
    out.reserve(total);
    for (const std::vector<int32_t>& part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

} // namespace zrrepair
