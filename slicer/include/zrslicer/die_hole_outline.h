#pragma once

#include <cstddef>
#include <vector>

#include "zrslicer/die_hole_data.h"
#include "zrslicer/die_hole_outline_trim.h"
#include "zrslicer/slicer_config.h"

namespace zrslicer {

struct layer_data_t;

// Traces, layer by layer from the bottom up, the open wall stretches of the
// die holes whose closed outline (or stretches) below does not continue as
// a closed outline.
class DieHoleOutline {
 public:
  void init_vals(const slicer_config_t& config);

  // Fills the line strings of layer `d` (>= 1); run for d = 1, 2, ... in
  // order, after the detection.
  void get_layer_incomplete_holes_linestrs(const layer_data_t& layer, std::size_t volume, int d,
                                           die_hole_data_t& holes) const;
  // Against a closed outline of the layer below.
  Polygons get_incomplete_holes_linestrs(const layer_data_t& layer, std::size_t volume, const Path& top,
                                         const std::vector<Path>& shared, const Path& previous) const;
  // Against the line strings of the layer below.
  Polygons get_incomplete_holes_linestrs(const layer_data_t& layer, std::size_t volume, const Path& top,
                                         const std::vector<Path>& shared, const Polygons& previous) const;
  // One contour against one reference and its band.
  void get_incomplete_holes_linestrs(const Path& contour, const Path& top, const Path& reference,
                                     const Polygons& band, bool closed, Polygons& out) const;
  void remove_overlaped_incomplete_holes_linestrs(Polygons& lines) const;
  int get_overlaped_linestr(const Polygons& lines, const std::vector<double>& lengths, int i, int j) const;

  int tolerance = 0;     // µm
  int layer_height = 0;  // µm
  DieHoleOutlineTrim trim;
};

}  // namespace zrslicer
