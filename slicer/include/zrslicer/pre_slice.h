#pragma once

#include "zrslicer/load_models.h"
#include "zrslicer/opt_data.h"

namespace zrslicer {

struct slice_data_t;

// The layer table: how many layers, how thick, and where each model is cut.
// Built for its stage, run once with doCraft on the slicing state, dropped.
class PreSlice {
 public:
  PreSlice(const opt_data_t& options, loaded_models_t& models);
  void doCraft(slice_data_t& data);

 private:
  const opt_data_t& m_options;
  loaded_models_t& m_models;
};

}  // namespace zrslicer
