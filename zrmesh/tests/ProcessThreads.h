#pragma once

#include <cstddef>
#include <filesystem>

namespace zrtest {

// Threads of this process, as the kernel counts them.
inline size_t processThreads()
{
    size_t n = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        (void)entry;
        ++n;
    }
    return n;
}

} // namespace zrtest
