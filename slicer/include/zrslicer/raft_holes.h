#pragma once

#include <vector>

#include "zrslicer/opt_data.h"
#include "zrslicer/polygon_types.h"

namespace zrslicer {

struct layer_data_t;

// The platform's holes in the raft: a hole is cut wherever no model stands
// on it in the first model layer.
class RaftHoles {
 public:
  static void make_holes(Polygons& outline, const layer_data_t& firstLayer, const std::vector<opt_plat_hole_t>& holes);
  static Polygons make_hole_polys(const std::vector<opt_plat_hole_t>& holes);
  // Whether a model part of the layer touches the hole; a make-hole body
  // met first that covers the whole hole answers no.
  static bool is_intersect_layer(const Path& hole, const layer_data_t& layer);
  // 32 points counter-clockwise from angle 0, in µm; x, y and radius in mm.
  static Path make_hole_path(float x, float y, float radius);
};

}  // namespace zrslicer
