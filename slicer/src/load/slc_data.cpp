#include "zrslicer/slc_data.h"

#include <cstdint>

namespace zrslicer {

namespace {

// trunc(mm × 1000) in single precision, held to the 32-bit range (the
// loader refuses files beyond it).
int32_t to_um(float mm) {
  const float um = mm * 1000.f;
  if (!(um > -2147483648.f)) return INT32_MIN;
  if (!(um < 2147483648.f)) return INT32_MAX;
  return static_cast<int32_t>(um);
}

}  // namespace

AABB3i SlcData::calcAabb() const {
  AABB3i box;
  for (const layer_t& layer : layers)
    for (const contour_t& contour : layer)
      for (const point_t& p : contour) {
        const int32_t x = to_um(p.x);
        const int32_t y = to_um(p.y);
        if (x < box.minX) box.minX = x;
        if (x > box.maxX) box.maxX = x;
        if (y < box.minY) box.minY = y;
        if (y > box.maxY) box.maxY = y;
      }
  box.minZ = to_um(firstZ);
  box.maxZ = to_um(firstZ + static_cast<float>(layers.size()) * thickness);
  return box;
}

}  // namespace zrslicer
