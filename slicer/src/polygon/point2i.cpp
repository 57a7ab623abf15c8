#include "zrslicer/point2i.h"

namespace zrslicer {

int64_t Point2i::get_dist2(const IntPoint& a, const IntPoint& b, const IntPoint& p, IntPoint& q) {
  // The projections are taken exactly: a 64-bit sum can overflow on far points.
  using wide = __int128;
  const wide dx = wide(b.X) - a.X;
  const wide dy = wide(b.Y) - a.Y;
  const wide s = (wide(p.X) - a.X) * dx + (wide(p.Y) - a.Y) * dy;
  if (s <= 0) {
    q = a;
  } else if ((wide(p.X) - b.X) * dx + (wide(p.Y) - b.Y) * dy < 0) {
    const double len2 = double(dx * dx + dy * dy);
    q.X = a.X + static_cast<int64_t>(double(dx) * double(s) / len2);
    q.Y = a.Y + static_cast<int64_t>(double(dy) * double(s) / len2);
  } else {
    q = b;
  }
  const int64_t ex = q.X - p.X;
  const int64_t ey = q.Y - p.Y;
  return ex * ex + ey * ey;
}

}  // namespace zrslicer
