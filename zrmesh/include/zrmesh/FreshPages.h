#pragma once

#include <cstddef>
#include <vector>

namespace zrmesh {

// Takes the pages of [p, p + bytes) from the system now, on every thread of
// the pool, large pages where the system has them. Fresh memory otherwise
// arrives a page fault at a time as it is first written, on whichever
// thread writes it, and for the arrays of a big mesh that costs as much as
// filling them. A hint only: the contents are untouched, and where the
// system cannot do it the pages come as before. Small ranges are left.
void takePages(void* p, size_t bytes);

// Asks for large pages for [p, p + bytes) as its pages are first written:
// for big tables that are filled from the front, touched in scattered
// places, or handed back soon. A hint only; small ranges are left.
void adviseLargePages(void* p, size_t bytes);

// v.resize(n) with the storage of the new elements taken by takePages
// first, so that the resize only writes memory already there.
template <class T>
void resizeTaken(std::vector<T>& v, size_t n)
{
    if (n > v.size()) {
        v.reserve(n);
        takePages(v.data() + v.size(), (n - v.size()) * sizeof(T));
    }
    v.resize(n);
}

} // namespace zrmesh
