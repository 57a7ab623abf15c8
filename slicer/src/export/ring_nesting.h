#pragma once

#include <cstdint>
#include <vector>

#include "zrslicer/polygon_types.h"

namespace zrslicer {

// A layer's rings, by address: a layer's parts are not copied to be drawn.
using ring_refs_t = std::vector<const Path*>;

struct nested_rings_t {
  // Each part an outer ring and its holes, as indices into the rings.
  std::vector<std::vector<uint32_t>> parts;
  // Ring r as the union gives it back, when that differs from the input:
  // without repeated points and without points on a straight run.
  std::vector<Path> cleaned;

  const Path& ring(const Polygons& rings, uint32_t r) const {
    return cleaned[r].empty() ? rings[r] : cleaned[r];
  }
  const Path& ring(const ring_refs_t& rings, uint32_t r) const {
    return cleaned[r].empty() ? *rings[r] : cleaned[r];
  }
};

// The parts of a layer's rings (outer ring first, then its holes) found
// without a union: by checking that no two edges meet and nesting the
// rings by ray crossings. The parts come in the order Polygon::split gives
// them where that order can change a drawing: siblings whose order the
// union leaves to its sort of equal heights must lie more than `apartX` or
// `apartY` apart. Answers false, and the caller unites, when the rings
// overlap, touch, turn back on themselves, wind against their nesting, or
// cannot be told apart cheaply.
bool nest_rings(const ring_refs_t& rings, double apartX, double apartY, nested_rings_t& out);
bool nest_rings(const Polygons& rings, double apartX, double apartY, nested_rings_t& out);

}  // namespace zrslicer
