#pragma once

namespace zrslicer {

struct slice_data_t;

// Hollows the models with a sparse infill.
// Built for its stage, run once with doCraft on the slicing state, dropped.
class Infill {
 public:
  void doCraft(slice_data_t& data);
};

}  // namespace zrslicer
