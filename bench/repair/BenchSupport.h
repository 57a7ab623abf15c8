#pragma once

// What the repair benchmarks share: stage timing, silencing the engine's
// debug lines while it is timed, and a main that reads --faces=N.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace repairbench {

inline double seconds(std::chrono::steady_clock::time_point from)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

// Sends standard output to /dev/null while on.
inline void quiet(bool on)
{
    static int saved = -1;
    std::fflush(stdout);
    if (on) {
        saved = dup(1);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        close(null);
    } else if (saved >= 0) {
        dup2(saved, 1);
        close(saved);
        saved = -1;
    }
}

// Takes --faces=N into faces and hands the other arguments to the
// benchmark library.
inline int runBenchmarks(int argc, char** argv, size_t& faces)
{
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--faces=", 8) == 0) {
            faces = std::stoul(argv[i] + 8);
        } else {
            args.push_back(argv[i]);
        }
    }
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace repairbench
