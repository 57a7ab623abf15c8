/*
 * Gives the kernel a paging hint for big arrays and zeroes memory in parallel; reserveTouched
 * hints first, because zeroing touches the pages.
 */
#include "core/HugePages.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <sys/mman.h>

#include "core/ParallelFor.h"

namespace zrrepair {

void adviseHugePages(const void* data, size_t bytes)
{
    constexpr uintptr_t kHuge = 2u << 20;
    if (bytes < 2 * kHuge) {
        return;
    }
    // Rounded inward, so neighbouring memory is not advised: 6 MB starting at 3 MB gives 4 to 8
    // MB.
    uintptr_t first = (reinterpret_cast<uintptr_t>(data) + kHuge - 1) & ~(kHuge - 1);
    uintptr_t last = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(kHuge - 1);
    if (last > first) {
        madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
    }
}

void prefault(void* data, size_t bytes)
{
    constexpr size_t kChunk = 4u << 20;
    char* first = static_cast<char*>(data);
    parallelFor((bytes + kChunk - 1) / kChunk, 4, [&](size_t c0, size_t c1) {
        size_t begin = c0 * kChunk;
        // The last chunk may be partial: 9 MB makes three, the third ending at 9, not 12.
        size_t end = std::min(bytes, c1 * kChunk);
        std::memset(first + begin, 0, end - begin);
    });
}

} // namespace zrrepair
