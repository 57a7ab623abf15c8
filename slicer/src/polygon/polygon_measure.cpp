/*
 * Measures integer polygons: bounds, area, length, turning direction, containment and nearest
 * point. The overloads for lists merge or add up the results of their paths. Areas and lengths are
 * summed in double, while cross products and squared vertex distances are computed in 64-bit
 * integers. No state is kept between calls.
 */
#include "zrslicer/point2i.h"
#include "zrslicer/polygon.h"

#include <cmath>
#include <limits>

namespace zrslicer {

AABB2i Polygon::aabb(const Path& path) {
  AABB2i box;
  for (const IntPoint& p : path) box.merge(p);
  return box;
}

AABB2i Polygon::aabb(const Polygons& polys) {
  AABB2i box;
  for (const Path& path : polys)
    for (const IntPoint& p : path) box.merge(p);
  return box;
}

double Polygon::area(const Path& path) { return ClipperLib::Area(path); }

double Polygon::area(const Polygons& polys) {
  double sum = 0;
  // Areas are signed by winding, so a hole wound against its outer ring is subtracted: 100 and -20
  // add up to 80.
  for (const Path& path : polys) sum += ClipperLib::Area(path);
  return sum;
}

double Polygon::area(const PolygonParts& parts) {
  double sum = 0;
  for (const Polygons& part : parts) sum += area(part);
  return sum;
}

static double segmentLength(const IntPoint& a, const IntPoint& b) {
  const double dx = double(b.X - a.X);
  const double dy = double(b.Y - a.Y);
  return std::sqrt(dx * dx + dy * dy);
}

double Polygon::length(const Path& path, bool closed) {
  if (path.empty()) return 0;
  double sum = 0;
  for (std::size_t i = 1; i < path.size(); ++i) sum += segmentLength(path[i - 1], path[i]);
  if (closed) sum += segmentLength(path.back(), path.front());
  return sum;
}

double Polygon::length(const Polygons& polys, bool closed) {
  double sum = 0;
  for (const Path& path : polys) sum += length(path, closed);
  return sum;
}

double Polygon::signedArea2(const IntPoint& a, const IntPoint& b, const IntPoint& c) {
  // Twice the signed area of the triangle, positive when c lies to the left of a to b with y
  // pointing up. (0,0), (4,0), (0,3) gives 4*3 - 0*0 = 12. Coordinate differences must stay below
  // 2^31 for the arithmetic to fit.
  const int64_t cross = (b.X - a.X) * (c.Y - a.Y) - (b.Y - a.Y) * (c.X - a.X);
  return double(cross);
}

bool Polygon::pointInPolygon(const Path& ring, const IntPoint& p) {
  // Clipper returns 1 for inside, 0 for outside and -1 for on the edge, so a point on the edge
  // does not count as inside here.
  return ClipperLib::PointInPolygon(p, ring) == 1;
}

bool Polygon::pointInPolygon(const Polygons& polyWithHoles, const IntPoint& p) {
  if (polyWithHoles.empty()) return false;
  // The first ring is the outer one and the rest are holes. Here edges count as inside, both the
  // outer ring's and those of the holes.
  if (ClipperLib::PointInPolygon(p, polyWithHoles.front()) == 0) return false;
  for (std::size_t i = 1; i < polyWithHoles.size(); ++i)
    if (ClipperLib::PointInPolygon(p, polyWithHoles[i]) == 1) return false;
  return true;
}

int Polygon::findClosestPoint(const Path& path, const IntPoint& p, int64_t& dist2) {
  int best = -1;
  // An empty path returns -1 and leaves dist2 at this maximum. On a tie the lower index wins.
  dist2 = std::numeric_limits<int64_t>::max();
  for (std::size_t i = 0; i < path.size(); ++i) {
    const int64_t dx = path[i].X - p.X;
    const int64_t dy = path[i].Y - p.Y;
    const int64_t d2 = dx * dx + dy * dy;
    if (best < 0 || d2 < dist2) {
      best = static_cast<int>(i);
      dist2 = d2;
    }
  }
  return best;
}

IntPoint Polygon::findClosestPos(const Polygons& polys, bool closed, const IntPoint& p) {
  // Returned unchanged when no path has a segment to visit.
  IntPoint best = p;
  bool found = false;
  int64_t bestDist = 0;
  auto visit = [&](const IntPoint& a, const IntPoint& b) {
    IntPoint q;
    const int64_t d2 = Point2i::get_dist2(a, b, p, q);
    if (!found || d2 < bestDist) {
      found = true;
      bestDist = d2;
      best = q;
    }
  };
  for (const Path& path : polys) {
    // A closed path may consist of one point, because its closing segment then runs from that
    // point to itself. An open path needs two points to have a segment.
    if (path.size() < (closed ? 1u : 2u)) continue;
    if (closed) visit(path.back(), path.front());
    for (std::size_t i = 1; i < path.size(); ++i) visit(path[i - 1], path[i]);
  }
  return best;
}

}  // namespace zrslicer
