#pragma once

#include <cstdint>

namespace zrslicer {

// The stages of a run, in the numbering of the progress weights.
enum class craft_type_t : int32_t {
  load = 0,
  preSlice = 1,
  slice = 2,
  sliceSlc = 3,
  dieHole = 4,
  raft = 5,
  space = 6,
  infill = 7,
  bottomHoleInfill = 8,
  makeHole = 9,
  exportOutput = 10,  // "export"
  exportDieInfo = 11,
};

constexpr int k_craftCount = 12;

// The stage name printed in the progress lines ("load", "preSlice", ...).
const char* craft_text(craft_type_t type);

}  // namespace zrslicer
