/*
 * Looks up an offset for a hole from its area. The constructor turns each given area into the side
 * of a square of that size and keeps the pairs in rising order without repeated sides. The search
 * and the division in get_ofs_dist() depend on that order.
 */
#include "zrslicer/die_hole_fun.h"

#include <algorithm>
#include <cmath>

namespace zrslicer {

DieHoleFun::DieHoleFun(const opt_data_t& options) : DieHoleFun(options.dieHoleParams) {}

DieHoleFun::DieHoleFun(const std::vector<opt_die_hole_param_t>& params) {
  for (const opt_die_hole_param_t& p : params) {
    const float side = std::sqrt(p.area);
    // A negative area has no side; it would also break the ordering.
    if (!std::isfinite(side)) continue;
    points.emplace_back(side, p.offset);
  }
  std::stable_sort(points.begin(), points.end(),
                   [](const std::pair<float, float>& a, const std::pair<float, float>& b) { return a.first < b.first; });
  // Two pairs at one side leave no slope between them: the first given wins.
  points.erase(std::unique(points.begin(), points.end(),
                           [](const std::pair<float, float>& a, const std::pair<float, float>& b) {
                             return a.first == b.first;
                           }),
               points.end());
}

int DieHoleFun::get_ofs_dist(float area) const {
  if (!is_valid()) return 0;
  const float s = std::sqrt(area * 0.000001f);
  const auto it = std::lower_bound(points.begin(), points.end(), s,
                                   [](const std::pair<float, float>& p, float v) { return p.first < v; });
  std::size_t i1;
  if (it == points.begin())
    i1 = 1;
  else if (it == points.end())
    i1 = points.size() - 1;
  else
    i1 = std::size_t(it - points.begin());
  const auto& p0 = points[i1 - 1];
  const auto& p1 = points[i1];
  // Beyond either end the line through the two nearest points is extended. With offsets 0.1 and
  // 0.2 at sides 2 and 4, an area of 9000000 gives s = 3, y = 0.15 and the result 150.
  float y = p0.second + (p1.second - p0.second) * (s - p0.first) / (p1.first - p0.first);
  y = std::min(0.2f, std::max(-0.2f, y));
  return int(std::lround(y * 1000.f));
}

}  // namespace zrslicer
