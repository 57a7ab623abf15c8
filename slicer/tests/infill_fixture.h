#pragma once
// Layer stacks built by hand for the infill stages: one function per model
// gives its outline in every layer.

#include <functional>
#include <utility>

#include "layer_fixture.h"
#include "polygon_test_shapes.h"
#include "zrslicer/polygon.h"

namespace zrslicer {
namespace infill_fixture {

using outline_at_t = std::function<Polygons(int layer)>;

constexpr int32_t kLayerThickness = 50;  // µm

// 0.05 mm layers with the hollowing on at its defaults.
inline slicer_config_t hollow_config() {
  slicer_config_t config;
  config.layerHeight = 0.05f;
  config.infill.enable = true;
  return config;
}

// Adds a model to every layer: the part `at(i)` in layer i, none where it
// gives nothing.
inline void add_model(slice_data_t& data, const outline_at_t& at, volume_type_t type = volume_type_t::general) {
  for (std::size_t i = 0; i < data.layers.size(); ++i) {
    Polygons outline = at(int(i));
    std::vector<part_data_t> parts;
    if (!outline.empty()) parts.push_back(layers::part(std::move(outline)));
    data.layers[i].volumes.push_back(layers::volume(type, std::move(parts)));
  }
}

inline slice_data_t stack(const slicer_config_t& config, int count) {
  slice_data_t data;
  data.config = config;
  for (int i = 0; i < count; ++i) data.layers.push_back(layers::layer(kLayerThickness));
  return data;
}

inline slice_data_t stack(const slicer_config_t& config, int count, const outline_at_t& at,
                          volume_type_t type = volume_type_t::general) {
  slice_data_t data = stack(config, count);
  add_model(data, at, type);
  return data;
}

// The same outline in every layer.
inline outline_at_t column(Polygons outline) {
  return [outline](int) { return outline; };
}

inline const Polygons& outline_of(const slice_data_t& data, std::size_t layer, std::size_t volume = 0,
                                  std::size_t part = 0) {
  return data.layers.at(layer).volumes.at(volume).parts.at(part).polys.at(part_polygon_type_t::outline);
}

inline bool has_inner_shell(const slice_data_t& data, std::size_t layer, std::size_t volume = 0) {
  for (const part_data_t& part : data.layers.at(layer).volumes.at(volume).parts)
    if (part.polys.count(part_polygon_type_t::innerShell)) return true;
  return false;
}

}  // namespace infill_fixture
}  // namespace zrslicer
