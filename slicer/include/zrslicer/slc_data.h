#pragma once

#include <vector>

#include "zrslicer/aabb3i.h"

namespace zrslicer {

// One model given as SLC contours, millimetres. Layer i spans the heights
// firstZ + i * thickness to firstZ + (i + 1) * thickness.
struct SlcData {
  struct point_t {
    float x = 0.f;
    float y = 0.f;
  };
  // Keeps the closing point that repeats the first one, as the file has it.
  using contour_t = std::vector<point_t>;
  using layer_t = std::vector<contour_t>;

  float firstZ = 0.f;
  float thickness = 0.f;
  std::vector<layer_t> layers;

  // The model's box in micrometres: x and y over every point, z from the
  // bottom of the first layer to the top of the last. Without points the
  // x and y ranges stay empty.
  AABB3i calcAabb() const;
};

}  // namespace zrslicer
