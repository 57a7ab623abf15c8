#pragma once

#include <cstddef>
#include <map>

#include "zrslicer/die_hole_detect.h"
#include "zrslicer/die_hole_fun.h"
#include "zrslicer/die_hole_info.h"
#include "zrslicer/die_hole_outline.h"
#include "zrslicer/opt_data.h"

namespace zrslicer {

struct layer_data_t;
struct slice_data_t;

// Widens or narrows the holes of dental-die models by the die-hole table.
// Built for its stage, run once with doCraft on the slicing state, dropped.
class DieHole {
 public:
  explicit DieHole(const opt_data_t& options);
  void doCraft(slice_data_t& data);

  void init_vals(const slicer_config_t& config);
  void process_volume(slice_data_t& data, std::size_t volume, float start, float share);
  // Offset per hole group, µm.
  void get_offset_dist(const die_hole_data_t& holes, std::map<int, int>& offsets) const;
  void do_offset(layer_data_t& layer, std::size_t volume, const die_hole_ldata_t& holes,
                 const std::map<int, int>& offsets) const;

  int tolerance = 0;  // µm
  DieHoleDetect detect;
  DieHoleOutline outliner;
  DieHoleInfo info;
  DieHoleFun fun;
};

}  // namespace zrslicer
