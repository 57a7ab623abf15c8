#pragma once

#include <cstddef>
#include <cstdint>

#include "zrslicer/hexa_mask.h"
#include "zrslicer/polygon_types.h"

namespace zrslicer {

struct slice_data_t;
struct slicer_config_t;

// Fills the holes in the lowest layers of the general and dental-die models
// with a honeycomb, except where material of the model lies below.
// Built for its stage, run once with doCraft on the slicing state, dropped.
class BottomHoleInfill {
 public:
  void doCraft(slice_data_t& data);
  // The settings from the configuration; doCraft does this itself.
  void init_vals(const slicer_config_t& config);

  // Number of general and dental-die volumes in the first layer.
  static int get_proc_volume_cnt(const slice_data_t& data);
  // First layer in which the volume has a part; the layer count when none.
  static std::size_t get_proc_begin_layer(const slice_data_t& data, std::size_t volume);
  // The open holes of one part's outline (those not over `below`) become a
  // lattice of walls around `centre`.
  void make_hole_infill(Polygons& outline, const Polygons& below, const IntPoint& centre) const;
  // True when all but less than 0.25 mm² of `hole` (counter-clockwise)
  // lies over `below`.
  static bool is_covered(const Polygons& below, const Path& hole);

  int32_t layer_cnt() const { return m_layerCnt; }
  const HexaMask& hexa_mask() const { return m_hexaMask; }

 private:
  int32_t m_layerCnt = 0;
  HexaMask m_hexaMask;
};

}  // namespace zrslicer
