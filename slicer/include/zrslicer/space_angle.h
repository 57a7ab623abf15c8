#pragma once

#include <cstdint>
#include <vector>

#include "zrslicer/slice_data.h"

namespace zrslicer {

class SpaceAabb;

// The cones under kept tip tops and above kept bottoms: support parts inside
// them get the cone's slice as a mask, which the spacing does not cut. A cone
// shrinks by maxShift per layer away from its contact.
class SpaceAngle {
 public:
  struct mask_info_t {
    int32_t layer = 0;
    Polygons polys;
    AABB2i box;
  };

  explicit SpaceAngle(const SpaceAabb& boxes) : aabbs(boxes) {}

  void init_vals(const slicer_config_t& config, float share);
  void gen_space_angle_mask(slice_data_t& data);
  // One cone from `polys` in `layer`, upwards (+1) or downwards (-1).
  void gen_space_angle_mask(slice_data_t& data, int layer, const Polygons& polys, const AABB2i& box,
                            int direction) const;
  void push_next_mask(std::vector<mask_info_t>& pending, int layer, const Polygons& polys) const;
  static void add_mask_polys(part_data_t& part, const Polygons& polys);

  int32_t max_shift() const { return maxShift; }

 private:
  int32_t precision = 0;
  int32_t maxShift = 0;
  float share = 0.25f;
  const SpaceAabb& aabbs;
};

}  // namespace zrslicer
