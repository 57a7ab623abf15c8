#pragma once
// One dense layer: two 20,000-point rings, 100 bores in each, as the part
// builder leaves them (no overlaps, holes clockwise).

#include <cmath>

#include "zrslicer/polygon.h"

namespace bench_layer {

using zrslicer::Path;
using zrslicer::Polygons;

// A slightly wavy circle, like a scan's slice, counter-clockwise.
inline Path wavyRing(double cx, double cy, double r, int n) {
  Path p;
  p.reserve(n);
  for (int i = 0; i < n; ++i) {
    const double a = 2 * M_PI * i / n;
    const double rr = r + 400 * std::sin(12 * a) + 15 * std::sin(997 * a);
    p.emplace_back(std::llround(cx + rr * std::cos(a)), std::llround(cy + rr * std::sin(a)));
  }
  return p;
}

inline Path holeRing(double cx, double cy, double r, int n) {
  Path p;
  for (int i = n - 1; i >= 0; --i) {  // clockwise
    const double a = 2 * M_PI * i / n;
    p.emplace_back(std::llround(cx + r * std::cos(a)), std::llround(cy + r * std::sin(a)));
  }
  return p;
}

inline Polygons makeLayer() {
  Polygons layer;
  const double r = 30000;
  for (int k = 0; k < 2; ++k) {
    const double cx = k == 0 ? -31000 : 31000;
    layer.push_back(wavyRing(cx, 0, r, 20000));
    // A 10 x 10 grid of bores inside each ring, 3.5 mm apart.
    for (int i = 0; i < 10; ++i)
      for (int j = 0; j < 10; ++j) {
        const double hx = cx + (i - 4.5) * 3500;
        const double hy = (j - 4.5) * 3500;
        layer.push_back(holeRing(hx, hy, 800, 96));
      }
  }
  return layer;
}

}  // namespace bench_layer
