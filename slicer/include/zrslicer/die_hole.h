#pragma once

#include "zrslicer/opt_data.h"

namespace zrslicer {

struct slice_data_t;

// Widens or narrows the holes of dental-die models by the die-hole table.
// Built for its stage, run once with doCraft on the slicing state, dropped.
class DieHole {
 public:
  explicit DieHole(const opt_data_t& options);
  void doCraft(slice_data_t& data);

 private:
  const opt_data_t& m_options;
};

}  // namespace zrslicer
