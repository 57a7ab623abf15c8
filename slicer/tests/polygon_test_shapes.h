#pragma once
// Small hand-made shapes for the polygon tests, in micrometres.

#include "zrslicer/polygon.h"

#include <algorithm>
#include <cmath>

namespace zrslicer {
namespace shapes {

// Counter-clockwise axis-aligned rectangle.
inline Path rect(int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
  return Path{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

inline Path square(int64_t x0, int64_t y0, int64_t size) { return rect(x0, y0, x0 + size, y0 + size); }

// Square centred on the origin.
inline Path centred(int64_t size) { return rect(-size / 2, -size / 2, size / 2, size / 2); }

inline Path reversed(Path p) {
  std::reverse(p.begin(), p.end());
  return p;
}

// Clockwise square, as a hole.
inline Path hole(int64_t size) { return reversed(centred(size)); }

// Counter-clockwise regular polygon.
inline Path circle(int64_t cx, int64_t cy, double r, int n) {
  Path p;
  for (int i = 0; i < n; ++i) {
    const double a = 2 * M_PI * i / n;
    p.emplace_back(cx + std::llround(r * std::cos(a)), cy + std::llround(r * std::sin(a)));
  }
  return p;
}

inline double totalArea(const Polygons& polys) { return Polygon::area(polys); }

inline std::size_t pointCount(const Polygons& polys) {
  std::size_t n = 0;
  for (const Path& p : polys) n += p.size();
  return n;
}

}  // namespace shapes
}  // namespace zrslicer
