#include "zrmesh/FreshPages.h"

#include <algorithm>
#include <cstdint>

#include <sys/mman.h>

#include "zrmesh/Parallel.h"

namespace zrmesh {

namespace {

constexpr uintptr_t smallPage = uintptr_t(4) << 10;
constexpr uintptr_t largePage = uintptr_t(2) << 20;
// Below this the faults cost less than waking the pool.
constexpr size_t leftAlone = size_t(4) << 20;

// The whole large pages inside [p, p + bytes) asked to be large; their
// bounds.
void adviseLarge(void* p, size_t bytes, uintptr_t& largeBegin, uintptr_t& largeEnd)
{
    largeBegin = (reinterpret_cast<uintptr_t>(p) + largePage - 1) & ~(largePage - 1);
    largeEnd = (reinterpret_cast<uintptr_t>(p) + bytes) & ~(largePage - 1);
    if (largeBegin < largeEnd) {
        madvise(reinterpret_cast<void*>(largeBegin), largeEnd - largeBegin, MADV_HUGEPAGE);
    }
}

} // namespace

void adviseLargePages(void* p, size_t bytes)
{
    if (bytes >= leftAlone) {
        uintptr_t largeBegin, largeEnd;
        adviseLarge(p, bytes, largeBegin, largeEnd);
    }
}

void takePages(void* p, size_t bytes)
{
#if defined(MADV_POPULATE_WRITE)
    if (bytes < leftAlone) {
        return;
    }
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(p) + smallPage - 1) & ~(smallPage - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(p) + bytes) & ~(smallPage - 1);
    uintptr_t largeBegin, largeEnd;
    adviseLarge(p, bytes, largeBegin, largeEnd);
    // Piece k ends at largeBegin + k large pages (piece 0 is the head
    // before the first large page bound), so no large page is split
    // between two threads.
    const size_t pieces = 1 + (end - largeBegin + largePage - 1) / largePage;
    parallelRanges(pieces, 1, [&](size_t first, size_t last) {
        const uintptr_t from = first == 0 ? begin : largeBegin + (first - 1) * largePage;
        const uintptr_t to = std::min<uintptr_t>(end, largeBegin + (last - 1) * largePage);
        if (from < to) {
            // Refused (an older system, no memory): the writes fault as before.
            madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
        }
    });
#else
    (void)p;
    (void)bytes;
#endif
}

} // namespace zrmesh
