#pragma once

#include <cstdint>
#include <limits>

#include "zrslicer/point3i32.h"

namespace zrslicer {

// A box in integer micrometres. The empty box has its minima at the largest
// and its maxima at the lowest value, so merging into it needs no special case.
struct AABB3i {
  int32_t minX = std::numeric_limits<int32_t>::max();
  int32_t minY = std::numeric_limits<int32_t>::max();
  int32_t minZ = std::numeric_limits<int32_t>::max();
  int32_t maxX = std::numeric_limits<int32_t>::min();
  int32_t maxY = std::numeric_limits<int32_t>::min();
  int32_t maxZ = std::numeric_limits<int32_t>::min();

  bool empty() const { return minX > maxX || minY > maxY || minZ > maxZ; }

  void merge(const Point3i32& p) {
    if (p.x < minX) minX = p.x;
    if (p.y < minY) minY = p.y;
    if (p.z < minZ) minZ = p.z;
    if (p.x > maxX) maxX = p.x;
    if (p.y > maxY) maxY = p.y;
    if (p.z > maxZ) maxZ = p.z;
  }

  void merge(const AABB3i& o) {
    if (o.minX < minX) minX = o.minX;
    if (o.minY < minY) minY = o.minY;
    if (o.minZ < minZ) minZ = o.minZ;
    if (o.maxX > maxX) maxX = o.maxX;
    if (o.maxY > maxY) maxY = o.maxY;
    if (o.maxZ > maxZ) maxZ = o.maxZ;
  }
};

}  // namespace zrslicer
