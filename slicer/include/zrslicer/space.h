#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <utility>

#include "zrslicer/slice_data.h"
#include "zrslicer/space_aabb.h"
#include "zrslicer/space_angle.h"
#include "zrslicer/space_mark.h"

namespace zrslicer {

// Opens a gap of supportSpace.space between the post supports and the
// models, layer by layer, keeping whole the tip tops that end at a model,
// the bottoms that stand on one and the cones that carry them.
// Built for its stage, run once with doCraft on the slicing state, dropped.
// A part without an outline throws std::out_of_range.
class Space {
 public:
  // (model volume index, part index)
  using part_idx_t = std::pair<int, int>;
  struct part_idx_hash_t {
    std::size_t operator()(const part_idx_t& k) const { return std::size_t(k.first) * 131 + std::size_t(k.second); }
  };
  struct grown_part_t {
    Polygons polys;
    AABB2i box;
  };
  // The model parts of one layer grown by the space, made on first use.
  using grown_cache_t = std::unordered_map<part_idx_t, grown_part_t, part_idx_hash_t>;

  Space();
  void doCraft(slice_data_t& data);
  void init_vals(const slicer_config_t& config);

  void make_space(slice_data_t& data);
  void diff_part(part_data_t& part, const AABB2i& box, const layer_data_t& layer, int layerIndex,
                 grown_cache_t& cache) const;
  // outline minus (grown minus mask); answers the box of the result.
  static AABB2i do_diff(Polygons& outline, const Polygons& grown, const Polygons& mask);

  int32_t space_dist() const { return space; }
  const SpaceMark& marks() const { return mark; }
  const SpaceAngle& cones() const { return angle; }

 private:
  int32_t space = 0;
  int32_t maxSpaceAngle = 0;
  int32_t precision = 0;
  float share = 0.6f;
  SpaceAabb boxes;
  SpaceMark mark;
  SpaceAngle angle;
};

}  // namespace zrslicer
