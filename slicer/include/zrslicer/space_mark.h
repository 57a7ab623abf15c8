#pragma once

#include <cstdint>

#include "zrslicer/slice_data.h"

namespace zrslicer {

class SpaceAabb;

// Marks the support parts the spacing keeps whole: the tops of tips that end
// at a model (flag 1) and the bottoms that stand on one (flag 2).
class SpaceMark {
 public:
  explicit SpaceMark(const SpaceAabb& boxes) : aabbs(boxes) {}

  void init_vals(const slicer_config_t& config, float tipShare, float bottomShare);
  void process_post_tip(slice_data_t& data);
  void process_post_bottom(slice_data_t& data);
  // The first volume of that type in the first model layer, or -1.
  static int get_volume_index(const slice_data_t& data, volume_type_t type);
  // A tip part with nothing of the tip volume right above it.
  bool is_post_tip_top(const slice_data_t& data, int volume, int layer, int part) const;
  // Flags the tip's top layers and what of the tip hangs on them.
  void mark_post_tip_top(slice_data_t& data, int volume, int layer, int part) const;
  // Unflags the part unless a model part lies within spliceDist in `otherLayer`.
  void exclude_non_splice_ends(slice_data_t& data, int volume, int layer, int part, int otherLayer) const;

  int32_t tip_top_layers() const { return tipTopLayers; }
  int32_t splice_dist() const { return spliceDist; }

 private:
  int32_t precision = 0;
  int32_t tipTopLayers = 0;
  int32_t spliceDist = 0;
  float tipShare = 0.09f;
  float bottomShare = 0.01f;
  const SpaceAabb& aabbs;
};

}  // namespace zrslicer
