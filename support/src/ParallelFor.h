#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace support {

// Threads a stage may use: the machine's, at most 8, at least 1.
inline unsigned parallelWorkers()
{
    unsigned n = std::thread::hardware_concurrency();
    return std::max(1u, std::min(8u, n));
}

// Runs body(i) for every i in [0, count) on worker threads, handing the
// indices out one at a time, and calls done(i) on the calling thread in
// index order once body(0) .. body(i) have all finished. Bodies write their
// result into slot i, so the outcome never depends on thread timing, and
// progress reported from done never goes down. After an exception no
// further index is started, done stops, and the exception of the lowest
// failing index is thrown again here once every worker has stopped.
template <class Body, class Done>
void parallelFor(size_t count, Body body, Done done)
{
    const size_t workers = std::min<size_t>(parallelWorkers(), count);
    if (workers <= 1) {
        for (size_t i = 0; i < count; ++i) {
            body(i);
            done(i);
        }
        return;
    }

    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    std::mutex lock;
    std::condition_variable changed;
    std::vector<char> finished(count, 0);
    size_t errorIndex = count;
    std::exception_ptr error;
    size_t running = 0;

    auto work = [&]() {
        for (size_t i = next++; i < count && !failed; i = next++) {
            std::exception_ptr caught;
            try {
                body(i);
            } catch (...) {
                caught = std::current_exception();
            }
            std::lock_guard<std::mutex> guard(lock);
            if (caught) {
                failed = true;
                if (i < errorIndex) {
                    errorIndex = i;
                    error = caught;
                }
            }
            finished[i] = 1;
            changed.notify_all();
        }
        std::lock_guard<std::mutex> guard(lock);
        --running;
        changed.notify_all();
    };

    std::vector<std::thread> threads;
    try {
        threads.reserve(workers);
        for (size_t w = 0; w < workers; ++w) {
            {
                std::lock_guard<std::mutex> guard(lock);
                ++running;
            }
            try {
                threads.emplace_back(work);
            } catch (...) {
                std::lock_guard<std::mutex> guard(lock);
                --running;
                throw;
            }
        }
    } catch (...) {
        // No more threads to be had: those started do the work, or this one.
    }
    if (threads.empty()) {
        {
            std::lock_guard<std::mutex> guard(lock);
            ++running;
        }
        work();
    }

    size_t reported = 0;
    std::exception_ptr doneError;
    std::unique_lock<std::mutex> guard(lock);
    for (;;) {
        changed.wait(guard, [&] { return running == 0 || (!failed && reported < count && finished[reported]); });
        while (!failed && reported < count && finished[reported]) {
            size_t i = reported++;
            guard.unlock();
            try {
                done(i);
            } catch (...) {
                doneError = std::current_exception();
                failed = true;
            }
            guard.lock();
        }
        if (running == 0) break;
    }
    guard.unlock();
    for (std::thread& t : threads) t.join();
    if (error) std::rethrow_exception(error);
    if (doneError) std::rethrow_exception(doneError);
}

template <class Body>
void parallelFor(size_t count, Body body)
{
    parallelFor(count, body, [](size_t) {});
}

} // namespace support
