#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace zrslicer {

// A cell of a GridMap.
struct GridPoint {
  int32_t x = 0;
  int32_t y = 0;
  bool operator==(const GridPoint& o) const { return x == o.x && y == o.y; }
};

struct GridPointHash {
  std::size_t operator()(const GridPoint& p) const {
    const uint64_t key = uint64_t(uint32_t(p.x)) << 32 | uint32_t(p.y);
    return std::size_t((key * 0x9E3779B97F4A7C15ull) >> 17);
  }
};

// Values filed under square cells of `size` micrometres, to find what lies
// near a point. A point falls in the cell (x / size, y / size), divided on
// the low 32 bits of each coordinate and truncated toward zero; a size of 0
// or 1 makes every point its own cell. Cells are at least `size` wide, so
// every point within `size` of another lies in the 3 × 3 cells around it.
template <class T>
class GridMap {
 public:
  explicit GridMap(int32_t size) : m_size(size) {}

  int32_t size() const { return m_size; }

  GridPoint cell(int64_t x, int64_t y) const {
    const auto cx = static_cast<int32_t>(static_cast<uint32_t>(x));
    const auto cy = static_cast<int32_t>(static_cast<uint32_t>(y));
    if (m_size > 1) return {cx / m_size, cy / m_size};
    return {cx, cy};
  }

  void insert(int64_t x, int64_t y, const T& value) { m_cells.emplace(cell(x, y), value); }

  // Removes the values of the point's cell for which `match` holds.
  template <class Match>
  void erase_if(int64_t x, int64_t y, Match match) {
    auto range = m_cells.equal_range(cell(x, y));
    for (auto it = range.first; it != range.second;) {
      if (match(it->second))
        it = m_cells.erase(it);
      else
        ++it;
    }
  }

  // Every value of the 3 × 3 cells around the point's cell, columns from
  // left to right, each from bottom to top.
  std::vector<T> get_nearby(int64_t x, int64_t y) const {
    std::vector<T> out;
    const GridPoint c = cell(x, y);
    for (int32_t dx = -1; dx <= 1; ++dx)
      for (int32_t dy = -1; dy <= 1; ++dy) {
        // Wraps instead of overflowing at the ends of the 32-bit range.
        const GridPoint n{static_cast<int32_t>(static_cast<uint32_t>(c.x) + static_cast<uint32_t>(dx)),
                          static_cast<int32_t>(static_cast<uint32_t>(c.y) + static_cast<uint32_t>(dy))};
        auto range = m_cells.equal_range(n);
        for (auto it = range.first; it != range.second; ++it) out.push_back(it->second);
      }
    return out;
  }

  bool empty() const { return m_cells.empty(); }

 private:
  int32_t m_size;
  std::unordered_multimap<GridPoint, T, GridPointHash> m_cells;
};

}  // namespace zrslicer
