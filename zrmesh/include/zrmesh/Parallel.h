#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

// The one way every library goes parallel: a single pool of threads, shared
// by nested loops, sized to the machine unless limited. Each index or chunk
// writes only its own results, so callers assemble them in index order and
// the output never depends on thread timing. What a body throws reaches the
// caller once the loop has stopped.
namespace zrmesh {

// Threads the pool runs: the machine's, or the limit when one is set.
unsigned threadCount();

// Threads worth using on `items` items: 1, without asking the pool, when
// there are fewer than `fewest` (work too small to gain from waking it),
// else threadCount().
unsigned threadsFor(size_t items, size_t fewest);

// Limits the pool to `threads` threads; 0 lifts the limit. For tests and
// benchmarks that compare thread counts; it holds until the next call.
void setThreadLimit(unsigned threads);

namespace detail {
void runRanges(size_t count, size_t grain, const std::function<void(size_t, size_t)>& body);
void runSlots(size_t count, const std::function<void(size_t)>& job);
void runInOrder(size_t count, const std::function<void(size_t)>& body, const std::function<void(size_t)>& done);
} // namespace detail

// body(begin, end) over pieces of [0, count) that the pool balances, in any
// order and on any thread; pieces of fewer than `grain` items are not split
// off, so a short range runs on the caller alone. A piece stops at its
// first exception; the one of the lowest failing index is thrown again here
// once the pieces below it have finished.
template <class Body>
void parallelRanges(size_t count, size_t grain, Body body)
{
    detail::runRanges(count, grain, std::function<void(size_t, size_t)>(std::move(body)));
}

// body(chunk, begin, end) over `chunks` contiguous pieces of [0, count):
// chunk k always covers [count * k / chunks, count * (k + 1) / chunks), so
// results gathered per chunk come out in index order. Chunk 0 runs on the
// calling thread. The exception of the lowest failing chunk is thrown again
// here once every chunk has finished.
template <class Body>
void parallelChunks(size_t count, size_t chunks, Body body)
{
    if (count == 0) {
        return;
    }
    if (chunks > count) {
        chunks = count;
    }
    if (chunks <= 1) {
        body(size_t(0), size_t(0), count);
        return;
    }
    detail::runSlots(chunks, [&](size_t k) { body(k, count * k / chunks, count * (k + 1) / chunks); });
}

// body(task, slot) for every task of [0, count), handed out one at a time in
// increasing order to `workers` slots; slot s is never busy twice at once,
// so it may index scratch space. Slot 0 is the calling thread. After an
// exception no further task starts.
template <class Body>
void parallelTasks(size_t count, size_t workers, Body body)
{
    if (count == 0) {
        return;
    }
    if (workers > count) {
        workers = count;
    }
    if (workers <= 1) {
        for (size_t task = 0; task < count; ++task) {
            body(task, size_t(0));
        }
        return;
    }
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    detail::runSlots(workers, [&](size_t slot) {
        try {
            for (size_t task = next++; task < count && !failed; task = next++) {
                body(task, slot);
            }
        } catch (...) {
            failed = true;
            throw;
        }
    });
}

// body(i) once for every i of [0, count), handed out one at a time in
// increasing order; done(i) runs on the calling thread, in index order, once
// body(0) .. body(i) have all finished, so progress told from it never goes
// down and its sequence is the same on every run. After an exception no
// further index starts and done stops; the exception of the lowest failing
// index (else of done) is thrown again here once every worker has stopped.
template <class Body, class Done>
void parallelFor(size_t count, Body body, Done done)
{
    detail::runInOrder(count, std::function<void(size_t)>(std::move(body)),
                       std::function<void(size_t)>(std::move(done)));
}

template <class Body>
void parallelFor(size_t count, Body body)
{
    detail::runInOrder(count, std::function<void(size_t)>(std::move(body)), {});
}

// job() on the calling thread, with every loop inside it run there too
// (threadCount() reads 1 there, background jobs run when waited for): for
// work too small to gain from the pool, where waking it would cost more
// than it saves; the pool is neither asked nor started. What job throws is
// thrown again here.
void runOnCaller(const std::function<void()>& job);

// Sorts the keys ascending on the pool.
void parallelSort(std::vector<uint64_t>& keys);

// first() and second() side by side (second on the calling thread) when
// `parallel` is set, else one after the other; what either throws is thrown
// again here once both have finished, second's first.
template <class First, class Second>
void parallelInvoke(bool parallel, First first, Second second)
{
    if (!parallel) {
        first();
        second();
        return;
    }
    detail::runSlots(2, [&](size_t slot) {
        if (slot == 0) {
            second();
        } else {
            first();
        }
    });
}

// One job for the pool while the caller goes on; wait() returns once it has
// run (on this thread when the pool had no thread free) and throws what it
// threw. Destroying an unwaited job waits for it.
class BackgroundJob {
public:
    explicit BackgroundJob(std::function<void()> job);
    ~BackgroundJob();
    BackgroundJob(const BackgroundJob&) = delete;
    BackgroundJob& operator=(const BackgroundJob&) = delete;

    void wait();

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace zrmesh
