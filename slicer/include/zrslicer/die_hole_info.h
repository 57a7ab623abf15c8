#pragma once

#include <map>

#include "zrslicer/die_hole_data.h"

namespace zrslicer {

// Measures the hole groups of one volume above the layer where the total
// hole area drops sharply going up (the die's base below it is left out).
class DieHoleInfo {
 public:
  void get_die_hole_info(const die_hole_data_t& holes, std::map<int, die_hole_info_t>& infos) const;
  int get_area_step_layer(const die_hole_data_t& holes) const;
  float get_layer_area(const die_hole_ldata_t& layer) const;
};

}  // namespace zrslicer
