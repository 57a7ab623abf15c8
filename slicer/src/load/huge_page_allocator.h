#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>
#include <type_traits>

#include <sys/mman.h>

namespace zrslicer {

// Allocator for the large tables of mesh loading, which are hit at random:
// blocks of 2 MiB and more are aligned to 2 MiB and asked to be backed by
// huge pages, so a random access rarely misses the address translation too.
template <class T>
struct HugePageAllocator {
  using value_type = T;
  static constexpr std::size_t k_huge = std::size_t(2) << 20;

  HugePageAllocator() = default;
  template <class U>
  HugePageAllocator(const HugePageAllocator<U>&) {}

  T* allocate(std::size_t n) {
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
    const std::size_t bytes = n * sizeof(T);
    if (bytes < k_huge) {
      void* p = std::malloc(bytes);
      if (!p) throw std::bad_alloc();
      return static_cast<T*>(p);
    }
    const std::size_t rounded = (bytes + k_huge - 1) / k_huge * k_huge;
    void* p = std::aligned_alloc(k_huge, rounded);
    if (!p) throw std::bad_alloc();
    madvise(p, rounded, MADV_HUGEPAGE);  // only a hint; failure changes nothing
    return static_cast<T*>(p);
  }
  void deallocate(T* p, std::size_t) { std::free(p); }

  template <class U>
  bool operator==(const HugePageAllocator<U>&) const { return true; }
  template <class U>
  bool operator!=(const HugePageAllocator<U>&) const { return false; }
};

// An array of n plain values left unset, from the allocator above: fresh
// pages are then first touched by the threads that fill them rather than
// zeroed by one thread ahead of them.
template <class T>
struct HugePageFree {
  std::size_t n = 0;
  void operator()(T* p) const { HugePageAllocator<T>().deallocate(p, n); }
};
template <class T>
using raw_array = std::unique_ptr<T[], HugePageFree<T>>;
template <class T>
raw_array<T> make_raw_array(std::size_t n) {
  static_assert(std::is_trivially_default_constructible<T>::value, "plain values only");
  return raw_array<T>(HugePageAllocator<T>().allocate(std::max<std::size_t>(n, 1)), HugePageFree<T>{n});
}

}  // namespace zrslicer
