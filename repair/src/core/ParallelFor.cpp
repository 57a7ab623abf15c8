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
        n = std::max(1u, std::thread::hardware_concurrency());
    }
    return n;
}

void parallelFor(size_t count, size_t minSlice, const std::function<void(size_t, size_t)>& body)
{
    if (count == 0) {
        return;
    }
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
            break;
        }
    }
    // Slices that got no thread run here.
    for (size_t rest = s; rest < slices; ++rest) {
        run(rest);
    }
    run(0);
    for (std::thread& t : threads) {
        t.join();
    }
    for (const std::exception_ptr& e : errors) {
        if (e) {
            std::rethrow_exception(e);
        }
    }
}

} // namespace zrrepair
