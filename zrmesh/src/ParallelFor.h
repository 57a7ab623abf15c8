#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <functional>
#include <utility>
#include <thread>
#include <vector>

namespace zrmesh {

// Threads a step may use: the machine's, at most 8, at least 1.
inline unsigned workerCount()
{
    unsigned n = std::thread::hardware_concurrency();
    return std::max(1u, std::min(8u, n));
}

// Splits [0, count) into one contiguous range per worker and runs
// body(begin, end, worker) for each, the calling thread taking the first.
// Results written per index or per worker stay in index order whatever the
// timing. An exception of any range is thrown again here once all ranges
// are done; a thread that cannot be started leaves its range to the caller.
template <typename Body>
void parallelRanges(size_t count, unsigned workers, Body body)
{
    workers = static_cast<unsigned>(std::max<size_t>(1, std::min<size_t>(workers, count)));
    std::vector<std::exception_ptr> errors(workers);
    auto run = [&](unsigned w) {
        try {
            body(count * w / workers, count * (w + 1) / workers, w);
        } catch (...) {
            errors[w] = std::current_exception();
        }
    };
    std::vector<std::thread> threads;
    unsigned started = 1;
    try {
        threads.reserve(workers - 1);
        for (; started < workers; ++started) {
            threads.emplace_back(run, started);
        }
    } catch (...) {
        // No more threads to be had: the rest runs here.
    }
    run(0);
    for (unsigned w = started; w < workers; ++w) {
        run(w);
    }
    for (std::thread& t : threads) {
        t.join();
    }
    for (std::exception_ptr& error : errors) {
        if (error) {
            std::rethrow_exception(error);
        }
    }
}

// Runs body(task, worker) for every task in [0, count), handing tasks out
// one at a time to the workers.
template <typename Body>
void parallelTasks(size_t count, unsigned workers, Body body)
{
    std::atomic<size_t> next{0};
    workers = static_cast<unsigned>(std::max<size_t>(1, std::min<size_t>(workers, count)));
    parallelRanges(workers, workers, [&](size_t, size_t, unsigned worker) {
        for (size_t task = next++; task < count; task = next++) {
            body(task, worker);
        }
    });
}

// Runs one job on another thread while the caller goes on; wait() joins it
// and throws what the job threw. Without a thread to be had, the job runs
// in wait().
class BackgroundJob {
public:
    template <typename Job>
    explicit BackgroundJob(Job job) : m_job(std::move(job))
    {
        try {
            m_thread = std::thread([this] { run(); });
        } catch (...) {
            // Left to wait().
        }
    }
    ~BackgroundJob()
    {
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }
    BackgroundJob(const BackgroundJob&) = delete;
    BackgroundJob& operator=(const BackgroundJob&) = delete;

    void wait()
    {
        if (m_thread.joinable()) {
            m_thread.join();
        } else if (m_job) {
            run();
        }
        if (m_error) {
            std::exception_ptr error = m_error;
            m_error = nullptr;
            std::rethrow_exception(error);
        }
    }

private:
    void run()
    {
        try {
            m_job();
        } catch (...) {
            m_error = std::current_exception();
        }
        m_job = nullptr;
    }

    std::function<void()> m_job;
    std::exception_ptr m_error;
    std::thread m_thread;
};

} // namespace zrmesh
