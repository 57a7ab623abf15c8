#pragma once

#include "zrslicer/opt_data.h"

namespace zrslicer {

struct slice_data_t;

// Writes the die-info picture of the dental-die models and their holes.
// Built for its stage, run once with doCraft on the slicing state, dropped.
class ExportDieInfo {
 public:
  explicit ExportDieInfo(const opt_data_t& options);
  void doCraft(slice_data_t& data);

 private:
  const opt_data_t& m_options;
};

}  // namespace zrslicer
