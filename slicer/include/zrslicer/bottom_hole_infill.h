#pragma once

namespace zrslicer {

struct slice_data_t;

// Fills holes in the bottom layers.
// Built for its stage, run once with doCraft on the slicing state, dropped.
class BottomHoleInfill {
 public:
  void doCraft(slice_data_t& data);
};

}  // namespace zrslicer
