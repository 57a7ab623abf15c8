#pragma once

#include <cstddef>

namespace zrrepair {

// Takes the range's pages from the system on all threads (large pages for a
// big range; nothing for a small one where only one thread runs); the
// contents are not to be relied on. Touching fresh memory costs a page fault
// per page, which on one thread takes longer than the work that later fills
// the array in order.
void prefault(void* data, size_t bytes);

// Gives the pages of freed blocks back to the system. The allocator keeps
// those of blocks below its mapping threshold, while large new blocks come
// from fresh pages: before a large allocation both would count in the peak.
void releaseFreedMemory();

// Reserves room for n items and faults it in, for arrays that are then
// filled in order on one thread. The room holds no items yet: nothing is
// constructed.
template <typename Vector>
void reserveTouched(Vector& v, size_t n)
{
    if (n > v.capacity()) {
        v.reserve(n);
    }
    prefault(v.data() + v.size(), (v.capacity() - v.size()) * sizeof(*v.data()));
}

// Room beyond n for arrays a repair appends to (faces filling a hole, their
// edges and rows): without it the first appended item makes a vector of
// millions double and copy itself, old and new block live at once. Room that
// is never written costs address space only.
inline size_t withHeadroom(size_t n)
{
    return n + n / 16 + 1024;
}

// reserveTouched for such an array: room for n items and the headroom, with
// only the n faulted in.
template <typename Vector>
void reserveGrowable(Vector& v, size_t n)
{
    if (withHeadroom(n) > v.capacity()) {
        v.reserve(withHeadroom(n));
    }
    if (n > v.size()) {
        prefault(v.data() + v.size(), (n - v.size()) * sizeof(*v.data()));
    }
}

} // namespace zrrepair
