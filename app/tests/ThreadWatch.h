#pragma once

#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <thread>

#include <gtest/gtest.h>

// The kernel's id of the calling thread.
inline pid_t currentThreadId()
{
    return static_cast<pid_t>(::syscall(SYS_gettid));
}

// The scheduler state letter of a thread of this process ('R', 'S', ...),
// or 0 once it has ended.
inline char threadState(pid_t tid)
{
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string stat;
    std::getline(in, stat);
    size_t paren = stat.rfind(')');
    if (paren == std::string::npos || paren + 2 >= stat.size())
        return 0;
    return stat[paren + 2];
}

// Waits until the thread sleeps in a blocking call and stays asleep over a
// few polls, so that it is in its wait and not passing through a brief lock.
// False when that is not seen within the limit.
inline bool awaitBlocked(pid_t tid, std::chrono::seconds limit = std::chrono::seconds(20))
{
    auto end = std::chrono::steady_clock::now() + limit;
    int asleep = 0;
    while (std::chrono::steady_clock::now() < end) {
        asleep = threadState(tid) == 'S' ? asleep + 1 : 0;
        if (asleep == 4)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// Runs the work on a thread of its own; when it has not ended within the
// limit (a lost wake-up), the test program stops with a failure instead of
// hanging.
inline void finishWithin(std::chrono::seconds limit, const std::function<void()>& work)
{
    std::packaged_task<void()> task(work);
    auto done = task.get_future();
    std::thread runner(std::move(task));
    if (done.wait_for(limit) != std::future_status::ready) {
        std::fprintf(stderr, "still running after %lld s: a thread never woke\n",
                     static_cast<long long>(limit.count()));
        std::fflush(stderr);
        std::_Exit(1);
    }
    runner.join();
    done.get();
}
