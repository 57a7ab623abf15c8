#pragma once
// Dental-die models built layer by layer in code: blocks with bores.

#include <functional>
#include <vector>

#include "layer_fixture.h"
#include "polygon_test_shapes.h"
#include "zrslicer/slice_data.h"

namespace zrslicer {
namespace die {

constexpr int32_t k_layer = 50;  // µm

// A bore: a clockwise rectangle from layer `from` to layer `to` inclusive.
struct bore_t {
  Path ring;
  int from = 0;
  int to = 1 << 30;
};

inline Path bore_ring(int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
  return shapes::reversed(shapes::rect(x0, y0, x1, y1));
}

// One dental-die volume of `count` layers: the block with the bores that
// are present in each layer.
inline slice_data_t block(int count, const Path& outer, const std::vector<bore_t>& bores) {
  slice_data_t data;
  data.config.layerHeight = k_layer / 1000.f;
  data.config.precision = 0.01f;
  for (int l = 0; l < count; ++l) {
    Polygons outline{outer};
    for (const bore_t& b : bores)
      if (l >= b.from && l <= b.to) outline.push_back(b.ring);
    data.layers.push_back(
        layers::layer(k_layer, {layers::volume(volume_type_t::dentalDie, {layers::part(outline)})}));
  }
  return data;
}

// 20 × 10 mm block centred on the origin.
inline Path block_outer() { return shapes::rect(-10000, -5000, 10000, 5000); }

}  // namespace die
}  // namespace zrslicer
