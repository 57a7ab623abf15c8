#pragma once

#include <cstdint>

namespace zrslicer {

// trunc(v) as a 32-bit integer; false when v is no number or out of range
// (the conversion itself would be undefined there).
inline bool trunc_to_i32(float v, int32_t& out) {
  if (!(v >= -2147483648.f && v < 2147483648.f)) return false;
  out = static_cast<int32_t>(v);
  return true;
}

// A length in millimetres as trunc(v × 1000) micrometres, single precision.
inline bool mm_to_um(float mm, int32_t& out) { return trunc_to_i32(mm * 1000.f, out); }

// The mesh loaders add 0.00005 mm first: trunc((c + 0.00005) × 1000), all in
// single precision, so a negative coordinate also moves toward zero.
inline bool mesh_mm_to_um(float mm, int32_t& out) {
  return trunc_to_i32((mm + 0.00005f) * 1000.f, out);
}

}  // namespace zrslicer
