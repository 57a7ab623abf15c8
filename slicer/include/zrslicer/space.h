#pragma once

namespace zrslicer {

struct slice_data_t;

// Keeps a gap between post-supports and the model.
// Built for its stage, run once with doCraft on the slicing state, dropped.
class Space {
 public:
  void doCraft(slice_data_t& data);
};

}  // namespace zrslicer
