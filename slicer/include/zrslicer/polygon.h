#pragma once
// Polygon operations of the engine in integer micrometres. Booleans, offsets
// and nesting go through Clipper; simplification, trimming and the searches
// are our own. Every operation takes empty input and gives an empty or zero
// result; only the debug writers report failure (std::runtime_error).

#include "zrslicer/polygon_types.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace ClipperLib {
class PolyNode;
class PolyTree;
}  // namespace ClipperLib

namespace zrslicer {

class Polygon {
 public:
  Polygon() = delete;

  // --- measures and searches ---
  static AABB2i aabb(const Path& path);
  static AABB2i aabb(const Polygons& polys);
  // Signed areas in µm², positive for counter-clockwise rings.
  static double area(const Path& path);
  static double area(const Polygons& polys);
  static double area(const PolygonParts& parts);
  // With `closed` the segment from the last point back to the first counts.
  static double length(const Path& path, bool closed);
  static double length(const Polygons& polys, bool closed);
  // Twice the signed area of triangle a, b, c; positive when counter-clockwise.
  static double signedArea2(const IntPoint& a, const IntPoint& b, const IntPoint& c);
  // Strictly inside the ring; a boundary point gives false.
  static bool pointInPolygon(const Path& ring, const IntPoint& p);
  // Inside the outer ring (boundary counts) and not strictly inside a hole.
  static bool pointInPolygon(const Polygons& polyWithHoles, const IntPoint& p);
  // Index of the nearest point (first on a tie) and its squared distance;
  // -1 and the largest int64 for an empty path.
  static int findClosestPoint(const Path& path, const IntPoint& p, int64_t& dist2);
  // Nearest point on any segment of any path; `p` itself when there is none.
  static IntPoint findClosestPos(const Polygons& polys, bool closed, const IntPoint& p);

  // --- booleans (all paths closed) ---
  static Polygons difference(const Polygons& a, const Polygons& b);  // even-odd
  static Polygons intersect(const Polygons& a, const Polygons& b);   // even-odd
  static Polygons union_(const Polygons& a, const Polygons& b);      // non-zero
  static Polygons union_(const Polygons& polys);                     // non-zero

  // --- offsets (positive grows a counter-clockwise ring; miter limit 2) ---
  // Clipper's cost grows faster than the point count: feed them rings
  // simplified at the slicing precision, as the slicer leaves them.
  static Polygons offset(const Polygons& polys, double dist);
  static Polygons offset(const Polygons& polys, double dist1, double dist2);
  static Polygons offset(const Polygons& polys, double dist1, double dist2, double dist3);
  static Polygons offset(const Polygons& polys, double dist, join_type_t join);
  // Round joins with an arc tolerance of min(maxTol, |dist|) / 2.
  static Polygons offsetRound(const Polygons& polys, double dist, double maxTol);
  // A band around a path: closed line, or square open ends.
  static Polygons offsetPath(const Path& path, double dist, bool closed);
  static Polygons offsetPathButt(const Path& path, double dist);
  static Polygons offsetPathRound(const Path& path, double dist, bool closed, double maxTol);
  // Offset, then simplify every ring at `tol` and drop rings below 3 points.
  static Polygons offsetOptimized(const Polygons& polys, double dist, int64_t tol);
  static Polygons offsetOptimized(const Polygons& polys, double dist1, double dist2, int64_t tol);
  static Polygons offsetOptimized(const Polygons& polys, double dist, int64_t tol, join_type_t join);

  // --- nesting (from the non-zero union of the input) ---
  // Parts; an island inside a hole comes before the part around it.
  static PolygonParts split(const Polygons& polys);
  static void splitPolyTree(const ClipperLib::PolyNode& node, PolygonParts& parts);
  // Rings by depth: 0 outer rings, 1 holes, 2 islands in holes, ...
  static std::vector<Polygons> split2levels(const Polygons& polys);
  static void split2polyTree(const Polygons& polys, ClipperLib::PolyTree& tree);
  // Top-level rings to `outer`; every deeper ring reversed to `inner`.
  static void splitOuterInner(const Polygons& polys, Polygons& outer, Polygons& inner);
  // Keeps only the top-level rings of the union.
  static void removeInnerPolys(Polygons& polys);

  // --- cleaning ---
  // Drops points that move the ring by less than `tol`. Paths of fewer than
  // three points are left as they are.
  static void optimizePolygon(Path& path, int64_t tol);
  static void optimizePolygons(Polygons& polys, int64_t tol);
  // Drops the flagged points; when two or fewer remain they are kept only if
  // the first two entries of the compacted path lie at least `tol` apart.
  static void removeInvalidPoint(Path& path, const std::vector<bool>& removed, int64_t tol);
  static void removeTinyPolygon(Polygons& polys, int32_t minArea);
  // Drops every element with fewer than `minCount` entries, keeping order.
  template <class List>
  static void removeInvalidElem(List& list, std::size_t minCount);
  // Shorten an open path by `len` at its end / its start.
  static void trimBack(Path& path, double len);
  static void trimFront(Path& path, double len);

  // --- debug writers (throw std::runtime_error "export svg failed!") ---
  static void exportPolygonSvg(const Polygons& polys, const std::string& file, double scale);
  static void exportPathSvg(const Polygons& polys, const std::string& file, double scale);
};

template <class List>
void Polygon::removeInvalidElem(List& list, std::size_t minCount) {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (list[i].size() < minCount) continue;
    if (kept != i) list[kept] = std::move(list[i]);
    ++kept;
  }
  list.resize(kept);
}

}  // namespace zrslicer
