// The only translation unit that runs Boost.Geometry algorithms.
#include "zrslicer/boost_geo.h"

#include "zrslicer/boost_geo_adapt.h"

#include <utility>

namespace bg = boost::geometry;

namespace zrslicer {

// One entry per path in the same order, empty paths included, so positions in both lists agree.
multi_linestr_ptr_t paths_2_multi_linestr(const Polygons& polys) {
  multi_linestr_ptr_t lines;
  lines.reserve(polys.size());
  for (const Path& path : polys) lines.emplace_back(path);
  return lines;
}

// Appends behind what `polys` already holds. The cast reaches the Path within each line so that
// its points are moved, not copied; the hollow lines are then cleared.
void paths_append_bg_multi_linestr(Polygons& polys, bg_multi_linestr_t& lines) {
  polys.reserve(polys.size() + lines.size());
  for (bg_linestr_t& line : lines) polys.push_back(std::move(static_cast<Path&>(line)));
  lines.clear();
}

namespace {

bg_ring_t toRing(const Path& path) { return bg_ring_t(path.begin(), path.end()); }

// The first path becomes the outer ring and each later one a hole, whatever its direction or
// position: three paths give one outer ring and two holes.
bg_poly_t toPoly(const Polygons& polys) {
  bg_poly_t poly;
  if (polys.empty()) return poly;
  poly.outer().assign(polys.front().begin(), polys.front().end());
  poly.inners().reserve(polys.size() - 1);
  for (std::size_t i = 1; i < polys.size(); ++i) poly.inners().emplace_back(polys[i].begin(), polys[i].end());
  return poly;
}

// The origin can also be a true centroid, so a caller cannot tell it from the fallback.
template <class Geometry>
IntPoint centroidOr00(const Geometry& g) {
  IntPoint c(0, 0);
  try {
    bg::centroid(g, c);
  } catch (const bg::centroid_exception&) {
    c = IntPoint(0, 0);  // nothing to weigh
  }
  return c;
}

}  // namespace

// Gives the parts of the line outside the polygon. A line that crosses it can come back in several
// pieces.
Polygons BoostGeo::difference_linestr_poly(const Path& line, const Polygons& poly) {
  Polygons pieces;
  if (line.empty()) return pieces;
  // Nothing taken away leaves the whole line string.
  if (poly.empty()) {
    // A single point is no line, so it gives no piece.
    if (line.size() >= 2) pieces.push_back(line);
    return pieces;
  }
  bg_multi_linestr_t out;
  bg::difference(linestr_ptr_t(line), toPoly(poly), out);
  paths_append_bg_multi_linestr(pieces, out);
  return pieces;
}

// The counterpart of difference_linestr_poly: the parts inside. With no polygon nothing is inside,
// so the result is empty where the difference gives the whole line.
Polygons BoostGeo::intersect_linestr_poly(const Path& line, const Polygons& poly) {
  Polygons pieces;
  if (line.empty() || poly.empty()) return pieces;
  bg_multi_linestr_t out;
  bg::intersection(linestr_ptr_t(line), toPoly(poly), out);
  paths_append_bg_multi_linestr(pieces, out);
  return pieces;
}

Path BoostGeo::simplify_ring(const Path& ring, double tol) {
  // A triangle has no point to spare, and a negative tolerance switches simplification off.
  if (tol < 0 || ring.size() < 4) return ring;
  bg_ring_t out;
  bg::simplify(toRing(ring), out, tol);
  // Boost may close the ring it rotated; ours never repeat the first point.
  if (out.size() > 1 && out.front() == out.back()) out.pop_back();
  return Path(out.begin(), out.end());
}

IntPoint BoostGeo::get_centroid_ring(const Path& ring) {
  if (ring.empty()) return IntPoint(0, 0);
  return centroidOr00(toRing(ring));
}

IntPoint BoostGeo::get_centroid_poly(const Polygons& poly) {
  // Without an outer ring the answer is the origin, even if holes have points.
  if (poly.empty() || poly.front().empty()) return IntPoint(0, 0);
  return centroidOr00(toPoly(poly));
}

IntPoint BoostGeo::get_centroid_linestr(const Path& line) {
  if (line.empty()) return IntPoint(0, 0);
  return centroidOr00(linestr_ptr_t(line));
}

IntPoint BoostGeo::get_centroid_linestrs(const Polygons& lines) {
  if (lines.empty()) return IntPoint(0, 0);
  return centroidOr00(paths_2_multi_linestr(lines));
}

// One hull around the points of all paths together; how they are split into paths makes no
// difference.
Path BoostGeo::get_convex_hull(const Polygons& polys) {
  bg_multi_point_t points;
  for (const Path& path : polys) points.insert(points.end(), path.begin(), path.end());
  Path hull;
  if (points.empty()) return hull;
  bg_ring_t out;
  bg::convex_hull(points, out);
  hull.assign(out.begin(), out.end());
  return hull;
}

double BoostGeo::get_point_linestr_dist(const IntPoint& p, const Path& line) {
  // The same value as for a point on the line, so callers that care must test for an empty line
  // first.
  if (line.empty()) return 0;
  return bg::distance(p, linestr_ptr_t(line));
}

// 0 means that the polygons touch or overlap, or that one of them is empty.
double BoostGeo::get_poly_poly_dist(const Polygons& a, const Polygons& b) {
  if (a.empty() || b.empty()) return 0;
  return bg::distance(toPoly(a), toPoly(b));
}

// Asks whether `a` lies in `b`; covered_by also accepts points on the border, which bg::within
// would not.
bool BoostGeo::is_covered_by_ring(const Path& a, const Path& b) { return bg::covered_by(toRing(a), toRing(b)); }

bool BoostGeo::is_covered_by_poly(const Polygons& a, const Polygons& b) {
  return bg::covered_by(toPoly(a), toPoly(b));
}

// Touching borders already count as intersecting, while an empty polygon meets nothing.
bool BoostGeo::is_intersect_poly_poly(const Polygons& a, const Polygons& b) {
  if (a.empty() || b.empty()) return false;
  return bg::intersects(toPoly(a), toPoly(b));
}

}  // namespace zrslicer
