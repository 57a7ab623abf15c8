#pragma once

#include "zrslicer/load_models.h"

namespace zrslicer {

struct slice_data_t;

// Cuts every mesh model at every model layer into parts.
// Built for its stage, run once with doCraft on the slicing state, dropped.
class Slice {
 public:
  explicit Slice(loaded_models_t& models);
  void doCraft(slice_data_t& data);

 private:
  loaded_models_t& m_models;
};

}  // namespace zrslicer
