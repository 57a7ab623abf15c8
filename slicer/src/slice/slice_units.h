#pragma once

#include <cstdint>

namespace zrslicer {

// A length in millimetres as trunc(mm × 1000) micrometres, in the precision
// it comes in. Values beyond the 32-bit range are held at its ends and a
// value that is no number counts as 0, so no value makes the conversion
// undefined.
template <class Real>
int32_t trunc_um(Real mm) {
  const Real um = mm * Real(1000);
  if (!(um == um)) return 0;
  if (!(um > Real(-2147483648.0))) return INT32_MIN;
  if (!(um < Real(2147483520.0))) return INT32_MAX;
  return static_cast<int32_t>(um);
}

}  // namespace zrslicer
