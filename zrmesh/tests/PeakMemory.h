#pragma once

// The peak resident memory of this process, from /proc/self/status, for
// tests that show a reader holds no more than it must.

#include <fstream>
#include <limits>
#include <string>

namespace memtest {

// Starts the peak again from what is resident now.
inline void resetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

// What the address sanitizer holds beside the program: freed memory waits in
// its quarantine (256 MB by default) before it is used again.
#if defined(__SANITIZE_ADDRESS__)
constexpr long sanitizerSlackKb = 320 * 1024;
#else
constexpr long sanitizerSlackKb = 0;
#endif

// The peak since the start or the last reset, in kB; -1 when unknown.
inline long peakKb()
{
    std::ifstream in("/proc/self/status");
    std::string key;
    while (in >> key) {
        if (key == "VmHWM:") {
            long kb = -1;
            in >> kb;
            return kb;
        }
        in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    }
    return -1;
}

} // namespace memtest
