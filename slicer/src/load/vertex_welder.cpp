/*
 * Turns triangle corners into a list of distinct points and an index for each corner. One path
 * probes a power-of-two hash table one point at a time and grows it as vertices arrive. The other
 * hands runs of points to a multi-threaded weld and uses no table of this class. On the first path
 * the same vertex list must be passed on each call, because the table stores positions in it.
 */
#include "load/vertex_welder.h"

#include <algorithm>
#include <stdexcept>

#include "zrmesh/Parallel.h"

namespace zrslicer {

namespace {

// Doubling from 64 keeps the size a power of two, which the `& m_mask` wrap relies on: 100 entries
// give 128.
size_t table_size_for(size_t entries) {
  size_t n = 64;
  while (n < entries) n <<= 1;
  return n;
}

}  // namespace

VertexWelder::VertexWelder(size_t expectedPoints) {
  // A closed mesh has about one vertex per six corners; a quarter leaves
  // room without a first growth.
  m_slots.resize(table_size_for(expectedPoints / 4));
  m_mask = m_slots.size() - 1;
}

int32_t VertexWelder::index(const Point3i32& p, std::vector<Point3i32>& vertices) {
  size_t i = hash(p) & m_mask;
  for (;;) {
    slot_t& s = m_slots[i];
    // An empty slot proves the point is new; the load limit guarantees there is one to stop at.
    if (s.index < 0) break;
    if (s.point == p) return s.index;
    i = (i + 1) & m_mask;
  }
  if (vertices.size() >= static_cast<size_t>(INT32_MAX))
    throw std::runtime_error("mesh too large!");
  const auto id = static_cast<int32_t>(vertices.size());
  vertices.push_back(p);
  m_slots[i].point = p;
  m_slots[i].index = id;
  // Growing keeps the load below 0.7, where linear probing stays short.
  if (++m_used * 10 > m_slots.size() * 7) grow();
  return id;
}

void VertexWelder::grow() {
  std::vector<slot_t, HugePageAllocator<slot_t>> old;
  old.swap(m_slots);
  m_slots.resize(old.size() * 2);
  m_mask = m_slots.size() - 1;
  for (const slot_t& s : old) {
    // Only slots move; vertex indices and m_used stay as they are.
    if (s.index < 0) continue;
    size_t i = hash(s.point) & m_mask;
    while (m_slots[i].index >= 0) i = (i + 1) & m_mask;
    m_slots[i] = s;
  }
}

void VertexWelder::weld(const std::vector<Point3i32>& points, size_t count, std::vector<Point3i32>& vertices,
                        uint32_t* indexOf) {
  vertices.clear();
  PointWeld weld(count, indexOf, zrmesh::threadCount());
  weld.addRuns(0, weld.runs(), [&](size_t first, size_t n, Point3i32* into, unsigned) {
    std::copy(points.begin() + static_cast<std::ptrdiff_t>(first),
              points.begin() + static_cast<std::ptrdiff_t>(first + n), into);
    return true;
  });
  weld.finish(vertices);
}

}  // namespace zrslicer
