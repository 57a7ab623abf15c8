#pragma once

#include <cstdint>
#include <vector>

#include "zrslicer/polygon_types.h"

namespace zrslicer {

// One character of a label: glyph units × 1000.
struct name_char_t {
  int64_t width = 0;  // advance width
  Polygons polys;     // outline polygons
};

// The label outlines of one model, in the font's glyph units × 1000; the
// raft text scales them by its line height over `height`.
struct NameData {
  int64_t width = 0;   // sum of the characters' widths
  int64_t height = 0;  // line height of the font
  std::vector<name_char_t> chars;

  // What every model without a label file gets.
  bool isEmpty() const { return chars.empty(); }
};

}  // namespace zrslicer
