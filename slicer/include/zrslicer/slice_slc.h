#pragma once

#include "zrslicer/load_models.h"

namespace zrslicer {

struct slice_data_t;

// Takes the layers of the SLC models into the model layers.
// Built for its stage, run once with doCraft on the slicing state, dropped.
class SliceSlc {
 public:
  explicit SliceSlc(loaded_models_t& models);
  void doCraft(slice_data_t& data);

 private:
  loaded_models_t& m_models;
};

}  // namespace zrslicer
