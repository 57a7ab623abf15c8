#pragma once

#include <vector>

#include "zrslicer/opt_data.h"
#include "zrslicer/polygon_types.h"

namespace zrslicer {

struct slice_data_t;
struct layer_data_t;
struct part_data_t;

// Cuts the make-hole models (drain holes) out of the general and dental-die
// parts of every layer. The make-hole volumes stay in the layers; the
// writers do not draw them.
// Built for its stage, run once with doCraft on the slicing state, dropped.
// A part without an outline throws std::out_of_range.
class MakeHole {
 public:
  // One make-hole part of a layer; refers into that layer, which the stage
  // leaves as it is.
  struct holeInfo_t {
    const Polygons& cut_polys;
    AABB2i bbox;
  };

  explicit MakeHole(const opt_data_t& options);
  void doCraft(slice_data_t& data);

  static std::vector<holeInfo_t> get_holes_info(const layer_data_t& layer);
  static void diff_holes(part_data_t& part, const std::vector<holeInfo_t>& holes);
  // Every general and dental-die part of the layer; emptied parts go.
  static void diff_holes(layer_data_t& layer, const std::vector<holeInfo_t>& holes);

 private:
  const opt_data_t& opt;
};

}  // namespace zrslicer
