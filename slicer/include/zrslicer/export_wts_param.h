#pragma once

#include <array>
#include <cstdint>

#include "zrslicer/opt_data.h"
#include "zrslicer/slicer_config.h"

namespace zrslicer {

struct slice_data_t;

// The print parameter block of the wts file, as the printers read it.
using GeneralData = std::array<uint8_t, 436>;
// Optional per-layer data before a layer's image; no layer has one.
using SpecialLayerBaseData = std::array<uint8_t, 60>;

// The contents of the wts file's parameter block and per-layer values.
class ExportWtsParam {
 public:
  // Keeps the options for the material name.
  explicit ExportWtsParam(const opt_data_t& options);

  // Copies the layer height, [poly2img] and [dlpBaseParam].
  void init_vals(const slicer_config_t& config);
  // The whole block for `layerCount` layers; bytes without a field hold 0xFF.
  void get_general_data(const slice_data_t& data, int layerCount, GeneralData& out) const;
  // The attach and base times and the two layer counts of [dlpBaseParam].
  void get_dlp_base_general_param(GeneralData& out) const;
  // cm³ of every raft and model layer, also those above the last model part.
  float get_print_volume(const slice_data_t& data) const;
  uint16_t get_wts_layer_print_mode(const slice_data_t& data, int layer) const;
  bool get_special_layer_data(const slice_data_t& data, int layer, SpecialLayerBaseData& out) const;

 private:
  float m_layerHeight = 0.f;
  config_poly2img_t m_poly2img;
  config_dlp_base_param_t m_dlpBaseParam;
  const opt_data_t& m_options;
};

}  // namespace zrslicer
