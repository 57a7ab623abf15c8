#pragma once

#include "zrslicer/polygon_types.h"

#include <cstdint>

namespace zrslicer {

class Point2i {
 public:
  Point2i() = delete;

  // Nearest point `q` of segment a-b to `p`; returns |q - p|².
  static int64_t get_dist2(const IntPoint& a, const IntPoint& b, const IntPoint& p, IntPoint& q);
};

}  // namespace zrslicer
