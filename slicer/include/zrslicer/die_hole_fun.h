#pragma once

#include <utility>
#include <vector>

#include "zrslicer/opt_data.h"

namespace zrslicer {

// The offset table: a piecewise-linear offset (mm) over the side of the
// square of a hole's area (mm), extrapolated beyond its ends.
class DieHoleFun {
 public:
  explicit DieHoleFun(const opt_data_t& options);
  explicit DieHoleFun(const std::vector<opt_die_hole_param_t>& params);

  bool is_valid() const { return points.size() >= 2; }
  // The offset (µm, within ±200) for a hole area in µm².
  int get_ofs_dist(float area) const;

  std::vector<std::pair<float, float>> points;  // ascending side
};

}  // namespace zrslicer
