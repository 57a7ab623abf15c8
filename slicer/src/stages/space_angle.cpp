/*
 * Builds the masks that keep support near a joint from being cut away. From each flagged tip part
 * it walks down the layers, and from each flagged bottom part up, shrinking the joint's outline at
 * every step and adding it to the unflagged support parts it overlaps. The kept region thus
 * narrows with distance from the joint. Flags and boxes must be ready before the walk.
 */
#include "zrslicer/space_angle.h"

#include <cmath>
#include <unordered_set>

#include "space_common.h"
#include "zrslicer/space_aabb.h"

namespace zrslicer {

using namespace space_detail;

void SpaceAngle::init_vals(const slicer_config_t& config, float s) {
  precision = int32_t(config.precision * 1000.f);
  const float layer = float(int32_t(config.layerHeight * 1000.f));
  // The sideways shift one layer allows at the maximum angle: a layer height of 0.1 gives 100, and
  // 30 degrees gives 57 after truncation.
  maxShift = int32_t(std::tan(float(config.supportSpace.maxSpaceAngle) * 3.1415927f / 180.f) * layer);
  share = s;
}

void SpaceAngle::gen_space_angle_mask(slice_data_t& data) {
  const std::size_t count = data.layers.size();
  for (std::size_t i = 0; i < count; ++i) {
    const std::vector<volume_data_t>& volumes = data.layers[i].volumes;
    for (std::size_t v = 0; v < volumes.size(); ++v) {
      const volume_type_t type = volumes[v].type;
      if (type != volume_type_t::postSupportTip && type != volume_type_t::postSupportBottom) continue;
      const std::vector<AABB2i>& boxes = aabbs.get_volume_aabbs(int(v))[i];
      for (std::size_t k = 0; k < volumes[v].parts.size(); ++k) {
        const part_data_t& part = volumes[v].parts[k];
        if (part.flag == 2)
          gen_space_angle_mask(data, int(i), outline_of(part), boxes[k], +1);
        else if (part.flag == 1)
          gen_space_angle_mask(data, int(i), outline_of(part), boxes[k], -1);
      }
    }
    report(float(i + 1) * share / float(count) + 0.10f);
  }
}

void SpaceAngle::gen_space_angle_mask(slice_data_t& data, int layer, const Polygons& polys, const AABB2i& /*box*/,
                                      int direction) const {
  std::unordered_set<const part_data_t*> visited;
  std::vector<mask_info_t> pending;
  push_next_mask(pending, layer, polys);
  const int count = int(data.layers.size());
  while (!pending.empty()) {
    // Moved out as a value, since the pushes below can reallocate the vector and would leave a
    // reference dangling.
    const mask_info_t top = std::move(pending.back());
    pending.pop_back();
    const int c = top.layer + direction;
    if (c < 0 || c >= count) continue;
    std::vector<volume_data_t>& volumes = data.layers[std::size_t(c)].volumes;
    for (std::size_t v = 0; v < volumes.size(); ++v) {
      if (!is_support(volumes[v].type)) continue;
      const std::vector<AABB2i>& boxes = aabbs.get_volume_aabbs(int(v))[std::size_t(c)];
      for (std::size_t k = 0; k < volumes[v].parts.size(); ++k) {
        part_data_t& part = volumes[v].parts[k];
        // A flagged part ends the walk, so joints get no mask and a run of flagged layers is
        // masked from its far end. The visited set holds for one start only; other starts may add
        // to the same part.
        if (part.flag != 0 || visited.count(&part) || !boxes[k].overlaps(top.box)) continue;
        if (!overlapping(top.polys, outline_of(part))) continue;
        add_mask_polys(part, top.polys);
        push_next_mask(pending, c, top.polys);
        visited.insert(&part);
      }
    }
  }
}

void SpaceAngle::push_next_mask(std::vector<mask_info_t>& pending, int layer, const Polygons& polys) const {
  // Shrinking to nothing ends the walk. With a shift of 57, a square 400 wide becomes 286, 172 and
  // 58, masking three layers, and then vanishes. The layer stored is the one left behind; the walk
  // adds the direction.
  Polygons next = Polygon::offsetOptimized(polys, -double(maxShift), precision);
  if (next.empty()) return;
  const AABB2i box = Polygon::aabb(next);
  pending.push_back({layer, std::move(next), box});
}

// Masks from several joints are united, so a part reached by two of them keeps both regions.
void SpaceAngle::add_mask_polys(part_data_t& part, const Polygons& polys) {
  const auto it = part.polys.find(part_polygon_type_t::mask);
  if (it == part.polys.end())
    part.polys[part_polygon_type_t::mask] = polys;
  else
    it->second = Polygon::union_(it->second, polys);
}

}  // namespace zrslicer
