#pragma once

#include <cstddef>

namespace zrrepair {

// Writes zeros over the range on all threads. Touching fresh memory costs a
// page fault per page, which on one thread takes longer than the work that
// later fills the array in order.
void prefault(void* data, size_t bytes);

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

} // namespace zrrepair
