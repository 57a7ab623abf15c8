#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "load/huge_page_allocator.h"
#include "zrmesh/CornerWeld.h"
#include "zrslicer/point3i32.h"

namespace zrslicer {

// Exact welding of a triangle soup: an open-addressing hash table from a
// point to its vertex index, which keeps the point beside the index so a
// probe touches one cache line.
class VertexWelder {
 public:
  // `expectedPoints` sizes the table; it grows when more vertices arrive.
  explicit VertexWelder(size_t expectedPoints);

  // Asks for the table line of `p` ahead of its lookup.
  void prefetch(const Point3i32& p) const { __builtin_prefetch(&m_slots[hash(p) & m_mask]); }
  // The index of `p` in `vertices`, appending it when it is new.
  int32_t index(const Point3i32& p, std::vector<Point3i32>& vertices);

  // Welds the first `count` points on every thread: indexOf[i] becomes the
  // index of point i in `vertices`, which lists each distinct point once,
  // in order of first appearance, exactly as index() point by point would.
  static void weld(const std::vector<Point3i32>& points, size_t count, std::vector<Point3i32>& vertices,
                   uint32_t* indexOf);

  // Inline: the welding calls it for every corner.
  static uint64_t hash(const Point3i32& p) {
    uint64_t h = uint64_t(uint32_t(p.x)) * 0x9E3779B97F4A7C15ull;
    h ^= uint64_t(uint32_t(p.y)) * 0xC2B2AE3D27D4EB4Full;
    h = (h << 29) | (h >> 35);
    h ^= uint64_t(uint32_t(p.z)) * 0x165667B19E3779F9ull;
    h ^= h >> 31;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 29;
    return h;
  }

 private:
  struct slot_t {
    Point3i32 point;
    int32_t index = -1;  // -1: empty
  };

  void grow();

  std::vector<slot_t, HugePageAllocator<slot_t>> m_slots;
  size_t m_mask = 0;
  size_t m_used = 0;
};

// Welding on every thread for points that arrive in runs (a file read in
// blocks): only identical points merge.
struct PointWeldTraits {
  using Corner = Point3i32;
  static uint32_t runHash(const Point3i32& p) { return uint32_t(VertexWelder::hash(p)); }
  static bool runSame(const Point3i32& a, const Point3i32& b) { return a == b; }
  static uint32_t keyHash(const Point3i32& p) { return uint32_t(VertexWelder::hash(p) >> 32); }
  static bool keySame(const Point3i32& a, const Point3i32& b) { return a == b; }
};
using PointWeld = zrmesh::CornerWeld<PointWeldTraits>;

}  // namespace zrslicer
