#pragma once

#include "zrslicer/opt_data.h"

namespace zrslicer {

struct slice_data_t;

// Cuts the make-hole models out of the layers.
// Built for its stage, run once with doCraft on the slicing state, dropped.
class MakeHole {
 public:
  explicit MakeHole(const opt_data_t& options);
  void doCraft(slice_data_t& data);

 private:
  const opt_data_t& m_options;
};

}  // namespace zrslicer
