#pragma once
// Small helpers the support spacing classes share.

#include "zrslicer/craft_type.h"
#include "zrslicer/polygon.h"
#include "zrslicer/progress_mgr.h"
#include "zrslicer/slice_data.h"

namespace zrslicer {
namespace space_detail {

inline const Polygons& outline_of(const part_data_t& part) { return part.polys.at(part_polygon_type_t::outline); }

inline bool is_support(volume_type_t t) {
  return t == volume_type_t::postSupport || t == volume_type_t::postSupportTip || t == volume_type_t::postSupportBottom;
}

inline bool overlapping(const Polygons& a, const Polygons& b) { return !Polygon::intersect(a, b).empty(); }

// The box grown by `d` on every side; empty when a negative `d` turns it inside out.
inline AABB2i grown_box(const AABB2i& b, int64_t d) {
  if (b.empty()) return b;
  const AABB2i g(b.minX - d, b.minY - d, b.maxX + d, b.maxY + d);
  return g.empty() ? AABB2i() : g;
}

inline void report(float fraction) {
  ProgressMgr::update(craft_type_t::space, craft_text(craft_type_t::space), fraction);
}

}  // namespace space_detail
}  // namespace zrslicer
