#include "core/Prefault.h"

#include <algorithm>
#include <cstring>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "zrmesh/FreshPages.h"
#include "zrmesh/Parallel.h"

namespace zrrepair {

void prefault(void* data, size_t bytes)
{
    // Big arrays take large pages, asked for on every thread at once: a
    // fault per 2 MB instead of per 4 kB, and the scattered reads of the
    // pair search and the floods miss the TLB far less.
    constexpr size_t kLarge = size_t(4) << 20;
    if (bytes >= kLarge) {
        zrmesh::takePages(data, bytes);
        return;
    }
    // The page faults are the cost: pieces of a quarter megabyte spread
    // them over every thread, where pieces of four 4 MB chunks left a
    // 50 MB face list to three or four.
    constexpr size_t kChunk = 256u << 10;
    // On one thread there is nothing to spread: the writes that fill the
    // array fault the same pages in, and zeros first are a pass for nothing.
    if (zrmesh::threadCount() <= 1) {
        return;
    }
    char* first = static_cast<char*>(data);
    zrmesh::parallelRanges((bytes + kChunk - 1) / kChunk, 1, [&](size_t c0, size_t c1) {
        size_t begin = c0 * kChunk;
        size_t end = std::min(bytes, c1 * kChunk);
        std::memset(first + begin, 0, end - begin);
    });
}

void releaseFreedMemory()
{
#if defined(__GLIBC__)
    // A few megabytes free are taken again by the next step at once: handing
    // them back would only cost a fault per page when they are.
    constexpr size_t kWorthReturning = size_t(16) << 20;
    if (mallinfo2().fordblks < kWorthReturning) {
        return;
    }
    malloc_trim(0);
#endif
}

} // namespace zrrepair
