#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <thread>
#include <utility>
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

// Runs work on another thread until wait() (or the end of the object); with
// no thread to be had, wait() runs it. For making room in large vectors while
// the caller works on: the first touch of fresh memory costs about as much as
// the work done in it.
class OnTheSide {
public:
    explicit OnTheSide(std::function<void()> work) : m_work(std::move(work))
    {
        try {
            m_thread = std::thread([this] { runQuietly(); });
        } catch (...) {
            // Done at wait() instead.
        }
    }
    ~OnTheSide() { wait(); }
    OnTheSide(const OnTheSide&) = delete;
    OnTheSide& operator=(const OnTheSide&) = delete;

    void wait()
    {
        if (m_thread.joinable()) {
            m_thread.join();
        } else {
            runQuietly();
        }
        m_work = nullptr;
    }

private:
    // Room that cannot be had is made later, where it is needed.
    void runQuietly()
    {
        try {
            if (m_work) {
                m_work();
            }
        } catch (...) {
        }
    }

    std::function<void()> m_work;
    std::thread m_thread;
};

// Room for count elements, touched, in an emptied vector.
template <typename T>
void makeRoom(std::vector<T>& v, size_t count)
{
    v.clear();
    v.resize(count);
    v.clear();
}

} // namespace ivkit
