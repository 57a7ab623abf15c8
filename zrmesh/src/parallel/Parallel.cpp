#include "zrmesh/Parallel.h"

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/parallel_sort.h>
#include <oneapi/tbb/task_arena.h>
#include <oneapi/tbb/task_group.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <mutex>
#include <vector>

namespace zrmesh {

namespace {

std::mutex g_limitLock;
std::unique_ptr<tbb::global_control> g_limit;

// Depth of runOnCaller on this thread. Inside it every loop takes its
// serial path without asking the pool anything, so a process whose work is
// all small never starts the pool's threads.
thread_local unsigned t_onCaller = 0;

} // namespace

unsigned threadCount()
{
    if (t_onCaller != 0) {
        return 1;
    }
    size_t limit = tbb::global_control::active_value(tbb::global_control::max_allowed_parallelism);
    size_t arena = static_cast<size_t>(std::max(1, tbb::this_task_arena::max_concurrency()));
    return static_cast<unsigned>(std::max<size_t>(1, std::min(limit, arena)));
}

void setThreadLimit(unsigned threads)
{
    std::lock_guard<std::mutex> guard(g_limitLock);
    g_limit.reset();
    if (threads != 0) {
        g_limit = std::make_unique<tbb::global_control>(tbb::global_control::max_allowed_parallelism, threads);
    }
}

unsigned threadsFor(size_t items, size_t fewest)
{
    return items < fewest ? 1u : threadCount();
}

void runOnCaller(const std::function<void()>& job)
{
    struct Depth {
        Depth() { ++t_onCaller; }
        ~Depth() { --t_onCaller; }
    } depth;
    job();
}

void parallelSort(std::vector<uint64_t>& keys)
{
    if (keys.size() < 4096 || threadCount() <= 1) {
        std::sort(keys.begin(), keys.end());
        return;
    }
    // Inside a group of its own: a failing loop around it must not cancel
    // the sort half done.
    tbb::task_group_context context(tbb::task_group_context::isolated);
    tbb::task_group group(context);
    group.run_and_wait([&] { tbb::parallel_sort(keys.begin(), keys.end()); });
}

namespace detail {

void runRanges(size_t count, size_t grain, const std::function<void(size_t, size_t)>& body)
{
    if (count == 0) {
        return;
    }
    grain = std::max<size_t>(grain, 1);
    if (count <= grain || threadCount() <= 1) {
        body(0, count);
        return;
    }
    // An isolated context: a loop that fails around this one must not
    // cancel it half done, or its caller would go on with holes.
    tbb::task_group_context context(tbb::task_group_context::isolated);
    // The failing piece that starts lowest holds the lowest failing index
    // (the pieces before it ran clean), so its exception is the same on
    // every run however the pool split the range. Pieces above it are
    // skipped; those below still run, one of them may fail lower.
    std::mutex errorLock;
    std::exception_ptr error;
    std::atomic<size_t> failedAt{SIZE_MAX};
    tbb::parallel_for(
        tbb::blocked_range<size_t>(0, count, grain),
        [&](const tbb::blocked_range<size_t>& r) {
            if (r.begin() > failedAt.load(std::memory_order_relaxed)) {
                return;
            }
            try {
                body(r.begin(), r.end());
            } catch (...) {
                std::lock_guard<std::mutex> guard(errorLock);
                if (r.begin() < failedAt.load(std::memory_order_relaxed)) {
                    failedAt = r.begin();
                    error = std::current_exception();
                }
            }
        },
        tbb::auto_partitioner(), context);
    if (error) {
        std::rethrow_exception(error);
    }
}

void runSlots(size_t slots, const std::function<void(size_t)>& job)
{
    if (slots == 0) {
        return;
    }
    if (slots == 1) {
        job(0);
        return;
    }
    std::vector<std::exception_ptr> errors(slots);
    auto run = [&](size_t s) {
        try {
            job(s);
        } catch (...) {
            errors[s] = std::current_exception();
        }
    };
    auto rethrowFirst = [&] {
        for (const std::exception_ptr& e : errors) {
            if (e) {
                std::rethrow_exception(e);
            }
        }
    };
    if (t_onCaller != 0) {
        // Slot 0 first, as on the pool, where it runs before the wait.
        for (size_t s = 0; s < slots; ++s) {
            run(s);
        }
        rethrowFirst();
        return;
    }
    tbb::task_group_context context(tbb::task_group_context::isolated);
    tbb::task_group group(context);
    for (size_t s = 1; s < slots; ++s) {
        group.run([&run, s] { run(s); });
    }
    run(0);
    group.wait();
    rethrowFirst();
}

void runInOrder(size_t count, const std::function<void(size_t)>& body, const std::function<void(size_t)>& done)
{
    if (count == 0) {
        return;
    }
    const size_t slots = std::min<size_t>(threadCount(), count);
    if (slots <= 1) {
        for (size_t i = 0; i < count; ++i) {
            body(i);
            if (done) {
                done(i);
            }
        }
        return;
    }

    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    std::vector<std::atomic<char>> finished(count);
    std::mutex lock;
    size_t errorIndex = count;
    std::exception_ptr error;
    // Touched by the calling thread only.
    size_t reported = 0;
    std::exception_ptr doneError;
    auto report = [&] {
        // failed is read after finished: a failing index is marked failed
        // before finished, so no report passes it.
        while (reported < count && finished[reported].load(std::memory_order_acquire) && !failed) {
            size_t i = reported++;
            if (!done) {
                continue;
            }
            try {
                done(i);
            } catch (...) {
                doneError = std::current_exception();
                failed = true;
            }
        }
    };
    runSlots(slots, [&](size_t slot) {
        for (size_t i = next++; i < count && !failed; i = next++) {
            try {
                body(i);
            } catch (...) {
                std::lock_guard<std::mutex> guard(lock);
                failed = true;
                if (i < errorIndex) {
                    errorIndex = i;
                    error = std::current_exception();
                }
            }
            finished[i].store(1, std::memory_order_release);
            if (slot == 0) {
                report();
            }
        }
    });
    report();
    if (error) {
        std::rethrow_exception(error);
    }
    if (doneError) {
        std::rethrow_exception(doneError);
    }
}

} // namespace detail

struct BackgroundJob::State {
    std::function<void()> job;
    std::exception_ptr error;
    tbb::task_group_context context{tbb::task_group_context::isolated};
    tbb::task_group group{context};
    // Made inside runOnCaller: the job runs here when it is waited for, as
    // it would on a pool with no thread free.
    bool deferred = false;
    bool waited = false;

    void run()
    {
        try {
            job();
        } catch (...) {
            error = std::current_exception();
        }
    }
    void finish()
    {
        if (deferred) {
            run();
        } else {
            group.wait();
        }
        waited = true;
    }
};

BackgroundJob::BackgroundJob(std::function<void()> job) : m_state(std::make_unique<State>())
{
    m_state->job = std::move(job);
    if (t_onCaller != 0) {
        m_state->deferred = true;
        return;
    }
    State* state = m_state.get();
    m_state->group.run([state] { state->run(); });
}

BackgroundJob::~BackgroundJob()
{
    if (!m_state->waited) {
        m_state->finish();
    }
}

void BackgroundJob::wait()
{
    if (!m_state->waited) {
        m_state->finish();
    }
    if (m_state->error) {
        std::exception_ptr error = m_state->error;
        m_state->error = nullptr;
        std::rethrow_exception(error);
    }
}

} // namespace zrmesh
