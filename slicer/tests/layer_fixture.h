#pragma once
// Slicing state built by hand, for the stages that work on finished layers.

#include <utility>
#include <vector>

#include "zrslicer/slice_data.h"

namespace zrslicer {
namespace layers {

inline part_data_t part(Polygons outline) {
  part_data_t p;
  p.polys[part_polygon_type_t::outline] = std::move(outline);
  return p;
}

inline volume_data_t volume(volume_type_t type, std::vector<part_data_t> parts = {}) {
  volume_data_t v;
  v.type = type;
  v.parts = std::move(parts);
  return v;
}

inline layer_data_t layer(int32_t thickness, std::vector<volume_data_t> volumes = {}) {
  layer_data_t l;
  l.thickness = thickness;
  l.volumes = std::move(volumes);
  return l;
}

// One general model volume holding one part.
inline layer_data_t model_layer(int32_t thickness, Polygons outline) {
  return layer(thickness, {volume(volume_type_t::general, {part(std::move(outline))})});
}

}  // namespace layers
}  // namespace zrslicer
