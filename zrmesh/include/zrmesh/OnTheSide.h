#pragma once

// Work done on another thread while the caller goes on. Header-only: the
// boolean kit, a module that links no library of ours, uses it as well as
// the scene.

#include <cstddef>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

namespace zrmesh {

// Runs work, if any, on another thread until wait() (or the end of the
// object); with no thread to be had, wait() runs it. For making room in
// large vectors while the caller works on: the first touch of fresh memory
// costs about as much as the work done in it.
class OnTheSide {
public:
    explicit OnTheSide(std::function<void()> work) : m_work(std::move(work))
    {
        if (!m_work) {
            return;
        }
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

} // namespace zrmesh
