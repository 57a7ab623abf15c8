/*
 * Names a craft step by using its enum value as an index, so the texts must follow the enum's
 * order.
 */
#include "zrslicer/craft_type.h"

namespace zrslicer {

const char* craft_text(craft_type_t type) {
  static const char* const texts[k_craftCount] = {
      "load",  "preSlice", "slice",  "sliceSlc",         "dieHole",  "raft",
      "space", "infill",   "bottomHoleInfill", "makeHole", "export", "exportDieInfo",
  };
  const int i = static_cast<int>(type);
  return i >= 0 && i < k_craftCount ? texts[i] : "";
}

}  // namespace zrslicer
