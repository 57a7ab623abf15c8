#include "load/vertex_welder.h"

#include <algorithm>
#include <stdexcept>

#include "zrmesh/Parallel.h"

namespace zrslicer {

namespace {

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

uint64_t VertexWelder::hash(const Point3i32& p) {
  uint64_t h = uint64_t(uint32_t(p.x)) * 0x9E3779B97F4A7C15ull;
  h ^= uint64_t(uint32_t(p.y)) * 0xC2B2AE3D27D4EB4Full;
  h = (h << 29) | (h >> 35);
  h ^= uint64_t(uint32_t(p.z)) * 0x165667B19E3779F9ull;
  h ^= h >> 31;
  h *= 0xBF58476D1CE4E5B9ull;
  h ^= h >> 29;
  return h;
}

int32_t VertexWelder::index(const Point3i32& p, std::vector<Point3i32>& vertices) {
  size_t i = hash(p) & m_mask;
  for (;;) {
    slot_t& s = m_slots[i];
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
    if (s.index < 0) continue;
    size_t i = hash(s.point) & m_mask;
    while (m_slots[i].index >= 0) i = (i + 1) & m_mask;
    m_slots[i] = s;
  }
}

void VertexWelder::weld(const std::vector<Point3i32>& points, size_t count, std::vector<Point3i32>& vertices,
                        uint32_t* indexOf) {
  vertices.clear();
  const size_t threads = zrmesh::threadCount();
  if (threads <= 1 || count < (size_t(1) << 16)) {
    VertexWelder welder(count);
    for (size_t i = 0; i < count; ++i) {
      if (i + 16 < count) welder.prefetch(points[i + 16]);
      indexOf[i] = static_cast<uint32_t>(welder.index(points[i], vertices));
    }
    return;
  }

  // Equal points share their hash, so the points are split by its top bits
  // into partitions welded on their own; a partition lists its points in
  // ascending order, so the first of equal points is found first.
  unsigned bits = 4;
  while (bits < 12 && (count >> (bits + 1)) >= 16384) ++bits;
  const size_t parts = size_t(1) << bits;
  const size_t chunks = std::min<size_t>(4 * threads, count / 4096);
  auto partOf = [bits](const Point3i32& p) { return size_t(hash(p) >> (64 - bits)); };
  auto chunkBegin = [&](size_t c) { return count * c / chunks; };

  // Where chunk c's share of partition p starts: partition-major, chunks in
  // order, so each partition's list ascends.
  std::vector<uint32_t> shareStart(parts * chunks + 1, 0);
  zrmesh::parallelChunks(chunks, chunks, [&](size_t c, size_t, size_t) {
    std::vector<uint32_t> n(parts, 0);
    for (size_t i = chunkBegin(c); i < chunkBegin(c + 1); ++i) ++n[partOf(points[i])];
    for (size_t p = 0; p < parts; ++p) shareStart[p * chunks + c + 1] = n[p];
  });
  for (size_t k = 0; k < parts * chunks; ++k) shareStart[k + 1] += shareStart[k];
  // Each point goes with its number, so a partition is then read in turn.
  struct entry_t {
    int32_t x, y, z;
    uint32_t first;
    bool same(const entry_t& o) const { return x == o.x && y == o.y && z == o.z; }
    Point3i32 point() const { return Point3i32{x, y, z}; }
  };
  raw_array<entry_t> order = make_raw_array<entry_t>(count);
  zrmesh::parallelChunks(chunks, chunks, [&](size_t c, size_t, size_t) {
    std::vector<uint32_t> at(parts);
    for (size_t p = 0; p < parts; ++p) at[p] = shareStart[p * chunks + c];
    for (size_t i = chunkBegin(c); i < chunkBegin(c + 1); ++i) order[at[partOf(points[i])]++] = {points[i].x, points[i].y, points[i].z, uint32_t(i)};
  });

  // indexOf[i]: first the number of the first point equal to point i.
  // Each worker keeps one table for all its partitions: fresh tables per
  // partition would have the threads queue for fresh pages.
  std::vector<std::vector<entry_t>> tables(threads);
  zrmesh::parallelTasks(parts, threads, [&](size_t p, size_t worker) {
    std::vector<entry_t>& table = tables[worker];
    const entry_t* begin = order.get() + shareStart[p * chunks];
    const entry_t* end = order.get() + shareStart[(p + 1) * chunks];
    size_t size = 64;
    while (size < 2 * size_t(end - begin)) size <<= 1;
    table.assign(size, entry_t{0, 0, 0, ~0u});
    const size_t mask = size - 1;
    for (const entry_t* it = begin; it != end; ++it) {
      size_t slot = hash(it->point()) & mask;
      while (table[slot].first != ~0u && !table[slot].same(*it)) slot = (slot + 1) & mask;
      if (table[slot].first == ~0u) table[slot] = *it;
      indexOf[it->first] = table[slot].first;
    }
  });
  tables.clear();
  order.reset();

  // Vertices numbered in order of first appearance, then every point takes
  // its first's number.
  std::vector<size_t> firstsBefore(chunks + 1, 0);
  zrmesh::parallelChunks(chunks, chunks, [&](size_t c, size_t, size_t) {
    size_t n = 0;
    for (size_t i = chunkBegin(c); i < chunkBegin(c + 1); ++i) n += indexOf[i] == i;
    firstsBefore[c + 1] = n;
  });
  for (size_t c = 0; c < chunks; ++c) firstsBefore[c + 1] += firstsBefore[c];
  vertices.resize(firstsBefore[chunks]);
  raw_array<uint8_t> isFirst = make_raw_array<uint8_t>(count);
  zrmesh::parallelChunks(chunks, chunks, [&](size_t c, size_t, size_t) {
    uint32_t next = uint32_t(firstsBefore[c]);
    for (size_t i = chunkBegin(c); i < chunkBegin(c + 1); ++i) {
      isFirst[i] = indexOf[i] == i;
      if (isFirst[i]) {
        vertices[next] = points[i];
        indexOf[i] = next++;
      }
    }
  });
  zrmesh::parallelRanges(count, 1 << 14, [&](size_t first, size_t last) {
    for (size_t i = first; i < last; ++i)
      if (!isFirst[i]) indexOf[i] = indexOf[indexOf[i]];
  });
}

}  // namespace zrslicer
