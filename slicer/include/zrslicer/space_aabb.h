#pragma once

#include <vector>

#include "zrslicer/polygon_types.h"

namespace zrslicer {

struct slice_data_t;

// The boxes of every part's outline, by volume, model layer and part, taken
// once before the support spacing changes any part.
class SpaceAabb {
 public:
  using volume_aabbs_t = std::vector<std::vector<AABB2i>>;  // [layer][part]

  void init_aabbs(const slice_data_t& data);
  // Volumes are indexed as in the first model layer.
  const volume_aabbs_t& get_volume_aabbs(int volume) const { return m_boxes.at(std::size_t(volume)); }

 private:
  std::vector<volume_aabbs_t> m_boxes;
};

}  // namespace zrslicer
