/*
 * Replaces the program's over-aligned operator new and its matching deletes; an atomic countdown
 * picks the allocation that fails.
 */
#include "FailingAlloc.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<int> allowed{-1};

} // namespace

void failAlignedAllocAfter(int n) { allowed.store(n); }

void* operator new(std::size_t size, std::align_val_t align)
{
    int left = allowed.load();
    // After failAlignedAllocAfter(2), calls see 2, 1, then 0, which throws. A failed exchange
    // reloads left.
    while (left >= 0 && !allowed.compare_exchange_weak(left, left - 1)) {
    }
    if (left == 0)
        throw std::bad_alloc(); // the counter is now -1: only this one fails
    const std::size_t a = std::size_t(align);
    // Size 100 at alignment 64 becomes 128, a multiple of the alignment.
    void* p = std::aligned_alloc(a, (size + a) / a * a); // never 0 bytes
    if (!p)
        throw std::bad_alloc();
    return p;
}

void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }

void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
