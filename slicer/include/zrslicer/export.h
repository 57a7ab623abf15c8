#pragma once

#include "zrslicer/opt_data.h"

namespace zrslicer {

struct slice_data_t;

// Writes the one output of the run: SVG, else wts, else wtz.
// Built for its stage, run once with doCraft on the slicing state, dropped.
class Export {
 public:
  explicit Export(const opt_data_t& options);
  void doCraft(slice_data_t& data);

 private:
  const opt_data_t& m_options;
};

}  // namespace zrslicer
