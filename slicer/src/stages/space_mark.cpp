/*
 * Decides which tip and bottom parts count as joints with the model and records it in their flags:
 * 1 for a tip, 2 for a bottom, 0 for neither. Candidates are flagged first, then cleared again
 * unless a general model part lies within the splice distance in the neighbouring layer, above for
 * tips and below for bottoms. The boxes must be filled beforehand, and the mask step and the cut
 * rely on the flags left here.
 */
#include "zrslicer/space_mark.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

#include "space_common.h"
#include "zrslicer/boost_geo.h"
#include "zrslicer/space_aabb.h"

namespace zrslicer {

using namespace space_detail;

void SpaceMark::init_vals(const slicer_config_t& config, float tip, float bottom) {
  precision = int32_t(config.precision * 1000.f);
  // Rounded to whole layers: a height of 0.6 with layers of 0.18 is 3.33, so 3 layers.
  tipTopLayers = int32_t(std::round(config.supportSpace.tipTopHeight / config.layerHeight));
  spliceDist = int32_t(config.supportSpace.maxSpliceDist * 1000.f);
  // With dimension enabled, its outer offset comes off the reach: a splice distance of 0.5 and an
  // offset of 0.25 leave 250.
  if (config.dimension.enable) spliceDist -= int32_t(config.dimension.outerOfs * 1000.f);
  tipShare = tip;
  bottomShare = bottom;
}

// Gives the first volume of the type in the lowest layer, or -1. Callers use that index in all
// layers, so volumes must keep their order through the stack.
int SpaceMark::get_volume_index(const slice_data_t& data, volume_type_t type) {
  if (data.layers.empty()) return -1;
  const std::vector<volume_data_t>& v = data.layers.front().volumes;
  for (std::size_t i = 0; i < v.size(); ++i)
    if (v[i].type == type) return int(i);
  return -1;
}

void SpaceMark::process_post_tip(slice_data_t& data) {
  const int t = get_volume_index(data, volume_type_t::postSupportTip);
  if (t < 0) return;
  const int count = int(data.layers.size());
  // Runs from the top down, because a tip top also flags parts in lower layers, and those flags
  // must be set before their own layer is checked against the model.
  for (int r = count - 1; r >= 0; --r) {
    std::vector<part_data_t>& parts = data.layers[std::size_t(r)].volumes.at(std::size_t(t)).parts;
    for (int j = 0; j < int(parts.size()); ++j) {
      if (parts[std::size_t(j)].flag != 1 && is_post_tip_top(data, t, r, j)) mark_post_tip_top(data, t, r, j);
      if (parts[std::size_t(j)].flag == 1) exclude_non_splice_ends(data, t, r, j, r + 1);
    }
    report(float(count - r) * tipShare / float(count));
  }
}

void SpaceMark::process_post_bottom(slice_data_t& data) {
  const int b = get_volume_index(data, volume_type_t::postSupportBottom);
  if (b < 0) return;
  const int count = int(data.layers.size());
  for (int j = 0; j < count; ++j) {
    std::vector<part_data_t>& parts = data.layers[std::size_t(j)].volumes.at(std::size_t(b)).parts;
    for (int k = 0; k < int(parts.size()); ++k) {
      // Each bottom part starts as a joint, whatever its height, and only the distance check can
      // clear it.
      parts[std::size_t(k)].flag = 2;
      exclude_non_splice_ends(data, b, j, k, j - 1);
    }
    report(float(j + 1) * bottomShare / float(count) + tipShare);
  }
}

// A part is a top when no tip part in the next layer overlaps it, or when there is no next layer.
// Boxes are compared first to spare the polygon intersection.
bool SpaceMark::is_post_tip_top(const slice_data_t& data, int t, int r, int j) const {
  if (r + 1 >= int(data.layers.size())) return true;
  const SpaceAabb::volume_aabbs_t& boxes = aabbs.get_volume_aabbs(t);
  const AABB2i& box = boxes[std::size_t(r)][std::size_t(j)];
  const Polygons& outline = outline_of(data.layers[std::size_t(r)].volumes[std::size_t(t)].parts[std::size_t(j)]);
  const std::vector<part_data_t>& above = data.layers[std::size_t(r + 1)].volumes.at(std::size_t(t)).parts;
  for (std::size_t q = 0; q < above.size(); ++q)
    if (boxes[std::size_t(r + 1)][q].overlaps(box) && overlapping(outline_of(above[q]), outline)) return false;
  return true;
}

void SpaceMark::mark_post_tip_top(slice_data_t& data, int t, int r, int j) const {
  // Start layer included, so r = 10 with 3 layers marks 10, 9 and 8. With 0 layers the limit lies
  // above r, yet the starting part is still marked, since its flag is set before the limit is
  // tested.
  const int lowest = std::max(0, r - tipTopLayers + 1);
  const SpaceAabb::volume_aabbs_t& boxes = aabbs.get_volume_aabbs(t);
  // A part reached twice pushes the same parts again: visiting it once marks
  // the same set.
  std::set<std::pair<int, int>> seen;
  std::vector<std::pair<int, int>> stack{{r, j}};
  while (!stack.empty()) {
    const std::pair<int, int> at = stack.back();
    stack.pop_back();
    if (!seen.insert(at).second) continue;
    const int l = at.first;
    part_data_t& part = data.layers[std::size_t(l)].volumes[std::size_t(t)].parts[std::size_t(at.second)];
    part.flag = 1;
    if (l <= lowest) continue;
    const AABB2i& box = boxes[std::size_t(l)][std::size_t(at.second)];
    const std::vector<part_data_t>& below = data.layers[std::size_t(l - 1)].volumes.at(std::size_t(t)).parts;
    for (std::size_t q = 0; q < below.size(); ++q)
      if (boxes[std::size_t(l - 1)][q].overlaps(box) && overlapping(outline_of(below[q]), outline_of(part)))
        stack.emplace_back(l - 1, int(q));
  }
}

void SpaceMark::exclude_non_splice_ends(slice_data_t& data, int t, int r, int j, int r2) const {
  // Without a neighbouring layer the flag stays: a tip in the top layer and a bottom in layer 0
  // remain joints.
  if (r2 < 0 || r2 >= int(data.layers.size())) return;
  part_data_t& part = data.layers[std::size_t(r)].volumes.at(std::size_t(t)).parts.at(std::size_t(j));
  const AABB2i search = grown_box(aabbs.get_volume_aabbs(t)[std::size_t(r)][std::size_t(j)], spliceDist);
  const std::vector<volume_data_t>& volumes = data.layers[std::size_t(r2)].volumes;
  for (std::size_t v = 0; v < volumes.size(); ++v) {
    if (volumes[v].type != volume_type_t::general) continue;
    const std::vector<AABB2i>& boxes = aabbs.get_volume_aabbs(int(v))[std::size_t(r2)];
    for (std::size_t p = 0; p < volumes[v].parts.size(); ++p) {
      if (!boxes[p].overlaps(search)) continue;
      // One model part close enough settles it, and returning here leaves the flag as it was. Only
      // a search that finds none reaches the clearing below.
      if (BoostGeo::get_poly_poly_dist(outline_of(volumes[v].parts[p]), outline_of(part)) <= double(spliceDist)) return;
    }
  }
  part.flag = 0;
}

}  // namespace zrslicer
