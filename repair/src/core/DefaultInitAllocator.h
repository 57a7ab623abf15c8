#pragma once

#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "core/Prefault.h"
#include "zrmesh/FreshPages.h"

namespace zrrepair {

// An allocator whose resize leaves plain values unwritten: the big id
// arrays are filled by the threads that compute them, and zeroing them first
// would write (and fault in) every page twice, on one thread.
template <typename T, typename Base = std::allocator<T>>
class DefaultInitAllocator : public Base {
public:
    template <typename U>
    struct rebind {
        using other = DefaultInitAllocator<U, typename std::allocator_traits<Base>::template rebind_alloc<U>>;
    };

    using Base::Base;
    DefaultInitAllocator() = default;
    template <typename U, typename B>
    DefaultInitAllocator(const DefaultInitAllocator<U, B>& other) : Base(other)
    {
    }

    // The big id arrays are read in scattered places: large pages, where
    // the system has them, as the pages are first written.
    T* allocate(size_t n)
    {
        T* p = std::allocator_traits<Base>::allocate(static_cast<Base&>(*this), n);
        zrmesh::adviseLargePages(p, n * sizeof(T));
        return p;
    }

    template <typename U>
    void construct(U* p) noexcept(std::is_nothrow_default_constructible<U>::value)
    {
        ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args)
    {
        std::allocator_traits<Base>::construct(static_cast<Base&>(*this), p, std::forward<Args>(args)...);
    }
};

template <typename T>
using RawVector = std::vector<T, DefaultInitAllocator<T>>;

// n unwritten values.
template <typename T>
RawVector<T> rawVector(size_t n)
{
    RawVector<T> v;
    v.resize(n);
    return v;
}

} // namespace zrrepair
