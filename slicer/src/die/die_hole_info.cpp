/*
 * Averages the area of each hole over the layers and keeps its contour from the first layer
 * counted. Counting starts at the layer get_area_step_layer() finds, where the first run of steep
 * falls in total hole area ends, or at layer 0 when there is none.
 */
#include "zrslicer/die_hole_info.h"

#include <cmath>
#include <limits>

#include "zrslicer/polygon.h"

namespace zrslicer {

namespace {

// The change against the mean change. After layers of equal area the mean
// is 0: any fall is then a step, and no change is none.
float relative_change(float change, float mean) {
  if (mean != 0.f) return change / mean;
  if (change < 0.f) return -std::numeric_limits<float>::infinity();
  if (change > 0.f) return std::numeric_limits<float>::infinity();
  return 0.f;
}

}  // namespace

float DieHoleInfo::get_layer_area(const die_hole_ldata_t& layer) const {
  float sum = 0.f;
  for (const auto& hole : layer.holes) sum += float(Polygon::area(hole.second));
  for (const Path& hole : layer.shared_holes) sum += float(Polygon::area(hole));
  return sum;
}

int DieHoleInfo::get_area_step_layer(const die_hole_data_t& holes) const {
  const std::size_t count = holes.ldatas.size();
  if (count < 3) return 0;
  auto area = [&](std::size_t i) { return get_layer_area(holes.ldatas[i]); };
  float sum = std::fabs(area(1) - area(0));
  float previous = area(1);
  for (std::size_t i = 2; i < count; ++i) {
    const float c = area(i);
    if (previous != 0.f && c != 0.f) {
      // The mean covers only the changes before this one. Areas 1000, 1001, 1000, 800 give a mean
      // of 1 at i = 3, so the fall of 200 is a step; a next area of 600 extends the run to layer
      // 4.
      const float mean = sum / float(i - 1);
      if (relative_change(c - previous, mean) < -100.f) {
        std::size_t result = i;
        float last = c;
        while (result + 1 < count) {
          const float next = area(result + 1);
          if (relative_change(next - last, mean) > -100.f) break;
          ++result;
          last = next;
        }
        return int(result);
      }
    }
    sum += std::fabs(c - previous);
    previous = c;
  }
  return 0;
}

void DieHoleInfo::get_die_hole_info(const die_hole_data_t& holes, std::map<int, die_hole_info_t>& infos) const {
  std::map<int, int> counts;
  for (std::size_t l = std::size_t(get_area_step_layer(holes)); l < holes.ldatas.size(); ++l) {
    for (const auto& hole : holes.ldatas[l].holes) {
      const float area = float(Polygon::area(hole.second));
      auto it = counts.find(hole.first);
      if (it == counts.end()) {
        counts[hole.first] = 1;
        // Until the last loop avg_area holds a sum. An entry left from an earlier call is
        // overwritten here, not added to.
        die_hole_info_t& info = infos[hole.first];
        info.avg_area = area;
        info.contour = hole.second;
      } else {
        ++it->second;
        infos[hole.first].avg_area += area;
      }
    }
  }
  // Only holes met in this call are divided, so other entries in infos keep their values.
  for (const auto& c : counts) infos[c.first].avg_area /= float(c.second);
}

}  // namespace zrslicer
