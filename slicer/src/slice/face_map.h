#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zrslicer {

// Triangle index to the index of its segment in one layer's list: an open
// addressing table, built once per layer, so the chaining finds a
// neighbour's segment in constant time. A triangle listed twice keeps its
// first entry.
class FaceMap {
 public:
  template <class Segments>
  explicit FaceMap(const Segments& segments) {
    std::size_t capacity = 16;
    m_shift = 60;
    while (capacity < 2 * segments.size()) {
      capacity <<= 1;
      --m_shift;
    }
    m_mask = capacity - 1;
    m_slots.assign(capacity, slot_t{});
    for (std::size_t i = 0; i < segments.size(); ++i) insert(segments[i].face, static_cast<int32_t>(i));
  }

  // The segment's index, or -1 when the triangle has none in this layer.
  int32_t find(int32_t face) const {
    for (std::size_t h = hash(face);; h = (h + 1) & m_mask) {
      const slot_t& s = m_slots[h];
      if (s.face == face) return s.index;
      if (s.face == k_empty) return -1;
    }
  }

 private:
  static constexpr int32_t k_empty = -1;

  struct slot_t {
    int32_t face = k_empty;
    int32_t index = 0;
  };

  std::size_t hash(int32_t face) const {
    return std::size_t((uint64_t(uint32_t(face)) * 0x9E3779B97F4A7C15ull) >> m_shift) & m_mask;
  }

  void insert(int32_t face, int32_t index) {
    for (std::size_t h = hash(face);; h = (h + 1) & m_mask) {
      slot_t& s = m_slots[h];
      if (s.face == face) return;
      if (s.face == k_empty) {
        s = {face, index};
        return;
      }
    }
  }

  std::vector<slot_t> m_slots;
  std::size_t m_mask = 0;
  int m_shift = 60;
};

}  // namespace zrslicer
