// Ring simplification and the trimming of open paths.
#include "zrslicer/polygon.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace zrslicer {

namespace {

int64_t dist2(const IntPoint& a, const IntPoint& b) {
  const int64_t dx = a.X - b.X;
  const int64_t dy = a.Y - b.Y;
  return dx * dx + dy * dy;
}

// |(b - a) x (c - a)|: twice the area of triangle a, b, c.
double crossAbs(const IntPoint& a, const IntPoint& b, const IntPoint& c) {
  const int64_t cross = (b.X - a.X) * (c.Y - a.Y) - (b.Y - a.Y) * (c.X - a.X);
  return std::fabs(double(cross));
}

// True when p lies between a and b on an almost straight line.
bool isStraightThrough(const IntPoint& a, const IntPoint& p, const IntPoint& b) {
  const double ux = double(a.X - p.X), uy = double(a.Y - p.Y);
  const double vx = double(b.X - p.X), vy = double(b.Y - p.Y);
  const double cosA = (ux * vx + uy * vy) / (std::sqrt(ux * ux + uy * uy) * std::sqrt(vx * vx + vy * vy));
  return cosA < -0.999999;  // NaN (a zero vector) compares false
}

}  // namespace

void Polygon::optimizePolygon(Path& path, int64_t tol) {
  const std::size_t n = path.size();
  // The scan needs an anchor, a current and a next point.
  if (n < 3) return;

  const int64_t tol2 = tol * tol;
  const int64_t nearDist = std::min<int64_t>(tol2 / 2, 100);
  const double tol2d = double(tol2);

  std::vector<bool> removed(n, false);
  std::size_t anchor = n - 1;
  std::size_t i = 0;
  std::size_t j = 1;
  bool changed = false;

  // Moves j to the next point still present; false once it meets the anchor.
  auto advance = [&]() {
    do {
      j = (j + 1 == n) ? 0 : j + 1;
    } while (removed[j]);
    return j != anchor;
  };
  // Drops P[i] and steps on; false when the scan is over.
  auto drop = [&]() {
    removed[i] = true;
    changed = true;
    if (++i == n) return false;
    return advance();
  };

  for (;;) {
    const IntPoint& a = path[anchor];
    // A collinear run: the accumulated area stays below the tolerance.
    double c = crossAbs(a, path[j], path[i]);
    bool running = true;
    while (running && c < tol2d) {
      if (!drop()) {
        running = false;
        break;
      }
      c += crossAbs(a, path[j], path[i]);
    }
    if (!running) break;

    // Spikes, near points and straight-through points.
    bool alive = true;
    for (;;) {
      const IntPoint& p = path[i];
      const IntPoint& b = path[j];
      const bool drop_it = dist2(p, a) < nearDist ||
                           static_cast<uint64_t>(dist2(b, a)) < static_cast<uint64_t>(tol2) ||
                           isStraightThrough(a, p, b);
      if (!drop_it) break;
      if (!drop()) {
        alive = false;
        break;
      }
    }
    if (!alive) break;

    // Keep P[i]; it anchors the next test.
    if (!advance()) break;
    anchor = i;
    if (++i == n) break;
  }

  if (changed) removeInvalidPoint(path, removed, tol);
}

void Polygon::optimizePolygons(Polygons& polys, int64_t tol) {
  for (Path& path : polys) optimizePolygon(path, tol);
  removeInvalidElem(polys, 3);
}

void Polygon::removeInvalidPoint(Path& path, const std::vector<bool>& removed, int64_t tol) {
  std::size_t kept = 0;
  for (std::size_t k = 0; k < path.size(); ++k) {
    if (k < removed.size() && removed[k]) continue;
    path[kept++] = path[k];
  }
  if (kept > 2) {
    path.resize(kept);
    return;
  }
  // Too few points to judge against each other: keep a lone point as it is.
  if (path.size() < 2) {
    path.resize(kept);
    return;
  }
  if (dist2(path[0], path[1]) >= tol * tol)
    path.resize(kept);
  else
    path.clear();
}

void Polygon::removeTinyPolygon(Polygons& polys, int32_t minArea) {
  std::size_t kept = 0;
  for (std::size_t k = 0; k < polys.size(); ++k) {
    if (std::fabs(ClipperLib::Area(polys[k])) < double(minArea)) continue;
    if (kept != k) polys[kept] = std::move(polys[k]);
    ++kept;
  }
  polys.resize(kept);
}

namespace {

double segLength(const IntPoint& a, const IntPoint& b) {
  const double dx = double(b.X - a.X), dy = double(b.Y - a.Y);
  return std::sqrt(dx * dx + dy * dy);
}

// `from` moved towards `to` by `len`, in single precision as the files expect.
IntPoint moveTowards(const IntPoint& from, const IntPoint& to, double len, double segLen) {
  const float ratio = static_cast<float>(len / segLen);
  const float x = float(from.X) + float(to.X - from.X) * ratio;
  const float y = float(from.Y) + float(to.Y - from.Y) * ratio;
  return IntPoint(static_cast<int64_t>(x), static_cast<int64_t>(y));
}

constexpr double kMergeRest = 10;  // a shorter rest folds into the moved point

}  // namespace

void Polygon::trimBack(Path& path, double len) {
  while (path.size() >= 2) {
    const std::size_t e = path.size() - 1;
    const double seg = segLength(path[e - 1], path[e]);
    if (len >= seg) {
      len -= seg;
      path.pop_back();
      continue;
    }
    const IntPoint moved = moveTowards(path[e], path[e - 1], len, seg);
    if (seg - len <= kMergeRest) {
      path.pop_back();
      path.back() = moved;
    } else {
      path[e] = moved;
    }
    return;
  }
}

void Polygon::trimFront(Path& path, double len) {
  if (path.size() < 2) return;
  std::size_t s = 0;
  while (s + 1 < path.size()) {
    const double seg = segLength(path[s], path[s + 1]);
    if (len >= seg) {
      len -= seg;
      ++s;
      continue;
    }
    const IntPoint moved = moveTowards(path[s], path[s + 1], len, seg);
    if (seg - len <= kMergeRest) {
      ++s;
    }
    path[s] = moved;
    break;
  }
  path.erase(path.begin(), path.begin() + static_cast<std::ptrdiff_t>(s));
}

}  // namespace zrslicer
