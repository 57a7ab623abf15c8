#pragma once

#include "zrslicer/slice_data.h"

namespace zrslicer {

// The models that are printed as models (not supports, cutters or raft):
// the ones the infill stages treat.
inline bool is_model_volume(volume_type_t type) {
  return type == volume_type_t::general || type == volume_type_t::dentalDie;
}

}  // namespace zrslicer
