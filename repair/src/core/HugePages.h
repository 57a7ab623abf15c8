#pragma once

#include <cstddef>

namespace zrrepair {

// Asks the kernel to back the whole 2 MB pages inside the range with huge
// pages once they are first touched. The big arrays of a check are read in
// scattered order, and small pages would make nearly every read miss the
// address cache. Only a hint: ignored where it is not supported.
void adviseHugePages(const void* data, size_t bytes);

// Writes zeros over the range on all threads. Touching fresh memory costs a
// page fault per page, which on one thread takes longer than the work that
// later fills the array in order.
void prefault(void* data, size_t bytes);

// Reserves room for n items and gives it the hint before anything is
// written into it.
template <typename Vector>
void reserveHuge(Vector& v, size_t n)
{
    if (n > v.capacity()) {
        v.reserve(n);
    }
    adviseHugePages(v.data(), v.capacity() * sizeof(*v.data()));
}

// The same, with the room faulted in, for arrays that are then filled in
// order on one thread. The room holds no items yet: nothing is constructed.
template <typename Vector>
void reserveTouched(Vector& v, size_t n)
{
    reserveHuge(v, n);
    prefault(v.data() + v.size(), (v.capacity() - v.size()) * sizeof(*v.data()));
}

} // namespace zrrepair
