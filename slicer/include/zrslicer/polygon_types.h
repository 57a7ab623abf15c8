#pragma once
// Plane geometry of the engine: integer micrometres on Clipper's 64-bit points.

#include <clipper.hpp>

#include <cstdint>
#include <limits>
#include <vector>

namespace zrslicer {

using IntPoint = ClipperLib::IntPoint;
// A ring does not repeat its first point; an open path runs first to last.
using Path = ClipperLib::Path;
// Closed rings: outer rings counter-clockwise, holes clockwise. Where one
// polygon with holes is meant, the first path is the outer ring.
using Polygons = ClipperLib::Paths;
// Connected pieces, each an outer ring followed by its holes.
using PolygonParts = std::vector<Polygons>;

// Corner style of an offset, numbered as Clipper numbers its join types.
enum class join_type_t : int { square = 0, round = 1, miter = 2 };

struct AABB2i {
  int64_t minX = std::numeric_limits<int64_t>::max();
  int64_t minY = std::numeric_limits<int64_t>::max();
  int64_t maxX = std::numeric_limits<int64_t>::min();
  int64_t maxY = std::numeric_limits<int64_t>::min();

  AABB2i() = default;
  AABB2i(int64_t x0, int64_t y0, int64_t x1, int64_t y1) : minX(x0), minY(y0), maxX(x1), maxY(y1) {}

  bool empty() const { return minX > maxX || minY > maxY; }

  void merge(const IntPoint& p) {
    if (p.X < minX) minX = p.X;
    if (p.Y < minY) minY = p.Y;
    if (p.X > maxX) maxX = p.X;
    if (p.Y > maxY) maxY = p.Y;
  }

  void merge(const AABB2i& b) {
    if (b.minX < minX) minX = b.minX;
    if (b.minY < minY) minY = b.minY;
    if (b.maxX > maxX) maxX = b.maxX;
    if (b.maxY > maxY) maxY = b.maxY;
  }

  // Touching boxes overlap; an empty box overlaps nothing.
  bool overlaps(const AABB2i& b) const {
    return maxX >= b.minX && b.maxX >= minX && maxY >= b.minY && b.maxY >= minY;
  }

  friend bool operator==(const AABB2i& a, const AABB2i& b) {
    return a.minX == b.minX && a.minY == b.minY && a.maxX == b.maxX && a.maxY == b.maxY;
  }
  friend bool operator!=(const AABB2i& a, const AABB2i& b) { return !(a == b); }
};

}  // namespace zrslicer
