// Booleans, offsets and nesting through Clipper.
#include "zrslicer/polygon.h"

#include <algorithm>
#include <cmath>

namespace zrslicer {

namespace {

// Miter limit for Clipper: a corner tip may reach at most 2 times the offset distance from its
// vertex, and sharper corners are squared off. With a distance of 100 the tip stays within 200
// units.
constexpr double kMiterLimit = 2.0;
// Largest gap, in coordinate units, between a true arc and its chords. It has an effect only with
// round joins.
constexpr double kArcTolerance = 0.25;

Polygons clip(ClipperLib::ClipType op, const Polygons& a, const Polygons& b, ClipperLib::PolyFillType fill) {
  ClipperLib::Clipper c;
  c.AddPaths(a, ClipperLib::ptSubject, true);
  c.AddPaths(b, ClipperLib::ptClip, true);
  Polygons out;
  c.Execute(op, out, fill, fill);
  return out;
}

void addTo(ClipperLib::ClipperOffset& co, const Polygons& polys, ClipperLib::JoinType join, ClipperLib::EndType end) {
  co.AddPaths(polys, join, end);
}

void addTo(ClipperLib::ClipperOffset& co, const Path& path, ClipperLib::JoinType join, ClipperLib::EndType end) {
  co.AddPath(path, join, end);
}

// `Input` is a path or a list of paths.
template <class Input>
Polygons offsetWith(const Input& in, double dist, ClipperLib::JoinType join, ClipperLib::EndType end,
                    double arcTolerance) {
  Polygons out;
  // Works for both a path and a list of paths; empty input gives an empty result without running
  // Clipper. After this, overload resolution on addTo picks AddPath or AddPaths.
  if (in.empty()) return out;
  ClipperLib::ClipperOffset co(kMiterLimit, arcTolerance);
  addTo(co, in, join, end);
  co.Execute(out, dist);
  return out;
}

// Half of the smaller of maxTol and the distance, so small offsets get finer arcs. With maxTol 50,
// a distance of -30 gives 15 and a distance of 200 gives 25; fabs is needed because shrinking
// offsets are negative.
double roundTolerance(double dist, double maxTol) { return std::min(maxTol, std::fabs(dist)) * 0.5; }

// The cast carries the bare number over, so join_type_t must number its values like
// ClipperLib::JoinType. Reordering either one would silently select another join.
ClipperLib::JoinType clipperJoin(join_type_t join) { return static_cast<ClipperLib::JoinType>(join); }

ClipperLib::EndType lineEnds(bool closed) { return closed ? ClipperLib::etClosedLine : ClipperLib::etOpenSquare; }

// The filter runs last so that it judges the rings as optimizePolygon left them.
void simplifyAll(Polygons& polys, int64_t tol) {
  for (Path& path : polys) Polygon::optimizePolygon(path, tol);
  Polygon::removeInvalidElem(polys, 3);
}

}  // namespace

// ---------------------------------------------------------------- booleans

Polygons Polygon::difference(const Polygons& a, const Polygons& b) {
  // Under the even-odd rule a hole counts as a hole whichever way it is wound, but two overlapping
  // rings within one operand cancel where they overlap.
  return clip(ClipperLib::ctDifference, a, b, ClipperLib::pftEvenOdd);
}

Polygons Polygon::intersect(const Polygons& a, const Polygons& b) {
  return clip(ClipperLib::ctIntersection, a, b, ClipperLib::pftEvenOdd);
}

// Both lists go in as subjects, since a union needs no clip side. With the non-zero rule,
// overlapping rings of equal winding stay solid, so a hole must be wound against its outer ring to
// survive.
Polygons Polygon::union_(const Polygons& a, const Polygons& b) {
  ClipperLib::Clipper c;
  c.AddPaths(a, ClipperLib::ptSubject, true);
  c.AddPaths(b, ClipperLib::ptSubject, true);
  Polygons out;
  c.Execute(ClipperLib::ctUnion, out, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
  return out;
}

Polygons Polygon::union_(const Polygons& polys) {
  ClipperLib::Clipper c;
  c.AddPaths(polys, ClipperLib::ptSubject, true);
  Polygons out;
  c.Execute(ClipperLib::ctUnion, out, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
  return out;
}

// ----------------------------------------------------------------- offsets

Polygons Polygon::offset(const Polygons& polys, double dist) {
  return offsetWith(polys, dist, ClipperLib::jtMiter, ClipperLib::etClosedPolygon, kArcTolerance);
}

// Each step starts from the result of the one before. Distances -50 and 50 therefore remove
// features narrower than 100, because what vanishes in the first step cannot grow back in the
// second.
Polygons Polygon::offset(const Polygons& polys, double dist1, double dist2) {
  return offset(offset(polys, dist1), dist2);
}

Polygons Polygon::offset(const Polygons& polys, double dist1, double dist2, double dist3) {
  return offset(offset(offset(polys, dist1), dist2), dist3);
}

Polygons Polygon::offset(const Polygons& polys, double dist, join_type_t join) {
  return offsetWith(polys, dist, clipperJoin(join), ClipperLib::etClosedPolygon, kArcTolerance);
}

Polygons Polygon::offsetRound(const Polygons& polys, double dist, double maxTol) {
  return offsetWith(polys, dist, ClipperLib::jtRound, ClipperLib::etClosedPolygon, roundTolerance(dist, maxTol));
}

Polygons Polygon::offsetPath(const Path& path, double dist, bool closed) {
  // The result is a band reaching dist to both sides of the path. A closed path gives a
  // ring-shaped band; an open one also extends by dist past its two ends.
  return offsetWith(path, dist, ClipperLib::jtMiter, lineEnds(closed), kArcTolerance);
}

Polygons Polygon::offsetPathButt(const Path& path, double dist) {
  // Butt ends stop flush with the first and last point, unlike the square ends of offsetPath.
  return offsetWith(path, dist, ClipperLib::jtMiter, ClipperLib::etOpenButt, kArcTolerance);
}

Polygons Polygon::offsetPathRound(const Path& path, double dist, bool closed, double maxTol) {
  return offsetWith(path, dist, ClipperLib::jtRound, lineEnds(closed), roundTolerance(dist, maxTol));
}

Polygons Polygon::offsetOptimized(const Polygons& polys, double dist, int64_t tol) {
  Polygons out = offset(polys, dist);
  simplifyAll(out, tol);
  return out;
}

// Simplifies after each of the two offsets, so the second one starts from already simplified rings
// and tol applies twice.
Polygons Polygon::offsetOptimized(const Polygons& polys, double dist1, double dist2, int64_t tol) {
  return offsetOptimized(offsetOptimized(polys, dist1, tol), dist2, tol);
}

Polygons Polygon::offsetOptimized(const Polygons& polys, double dist, int64_t tol, join_type_t join) {
  Polygons out = offset(polys, dist, join);
  simplifyAll(out, tol);
  return out;
}

// ----------------------------------------------------------------- nesting

namespace {

// One outer ring with its holes; the islands inside its holes go first.
void splitOuter(const ClipperLib::PolyNode& outer, PolygonParts& parts) {
  Polygons part;
  part.reserve(outer.Childs.size() + 1);
  part.push_back(outer.Contour);
  // Levels of a PolyTree alternate: children of an outer ring are holes, and children of a hole
  // are outer rings again. The recursion through splitPolyTree relies on this.
  for (const ClipperLib::PolyNode* hole : outer.Childs) {
    Polygon::splitPolyTree(*hole, parts);
    part.push_back(hole->Contour);
  }
  // Ring A with hole B, which holds island C, yields the parts {C} and then {A, B}.
  parts.push_back(std::move(part));
}

// Depth 0 holds the outermost rings, 1 their holes, 2 the islands in those holes, and so on. Depth
// rises by one per call, so the resize never leaves a gap.
void collectLevels(const ClipperLib::PolyNode& node, std::size_t depth, std::vector<Polygons>& levels) {
  for (const ClipperLib::PolyNode* child : node.Childs) {
    if (levels.size() <= depth) levels.resize(depth + 1);
    levels[depth].push_back(child->Contour);
    collectLevels(*child, depth + 1, levels);
  }
}

}  // namespace

// Overlaps are merged before the nesting is built. The nodes belong to the tree, so pointers taken
// from Childs are valid only while it lives; the callers here copy the contours out.
void Polygon::split2polyTree(const Polygons& polys, ClipperLib::PolyTree& tree) {
  ClipperLib::Clipper c;
  c.AddPaths(polys, ClipperLib::ptSubject, true);
  c.Execute(ClipperLib::ctUnion, tree, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
}

// The node must be the tree root or a hole, because its children are treated as outer rings.
void Polygon::splitPolyTree(const ClipperLib::PolyNode& node, PolygonParts& parts) {
  for (const ClipperLib::PolyNode* child : node.Childs) splitOuter(*child, parts);
}

PolygonParts Polygon::split(const Polygons& polys) {
  PolygonParts parts;
  if (polys.empty()) return parts;
  ClipperLib::PolyTree tree;
  split2polyTree(polys, tree);
  splitPolyTree(tree, parts);
  return parts;
}

std::vector<Polygons> Polygon::split2levels(const Polygons& polys) {
  std::vector<Polygons> levels;
  if (polys.empty()) return levels;
  ClipperLib::PolyTree tree;
  split2polyTree(polys, tree);
  collectLevels(tree, 0, levels);
  return levels;
}

// Appends to outer and inner without clearing them. For A with hole B and island C, outer receives
// A, and inner receives C and then B.
void Polygon::splitOuterInner(const Polygons& polys, Polygons& outer, Polygons& inner) {
  if (polys.empty()) return;
  ClipperLib::PolyTree tree;
  split2polyTree(polys, tree);
  PolygonParts parts;
  for (const ClipperLib::PolyNode* top : tree.Childs) {
    parts.clear();
    splitOuter(*top, parts);
    // splitOuter appends the top-level ring's own part last, ring first.
    for (std::size_t k = 0; k < parts.size(); ++k) {
      const bool own = k + 1 == parts.size();
      for (std::size_t r = 0; r < parts[k].size(); ++r) {
        Path& ring = parts[k][r];
        if (own && r == 0) {
          outer.push_back(std::move(ring));
        } else {
          // Clipper winds holes against outer rings. Reversing gives the holes the winding of an
          // outer ring, and the islands, which land in inner too, the winding of a hole.
          std::reverse(ring.begin(), ring.end());
          inner.push_back(std::move(ring));
        }
      }
    }
  }
}

void Polygon::removeInnerPolys(Polygons& polys) {
  if (polys.empty()) return;
  ClipperLib::PolyTree tree;
  split2polyTree(polys, tree);
  Polygons outer;
  outer.reserve(tree.Childs.size());
  // Only the top level is copied, which fills the holes and drops the islands inside them, as the
  // outer ring already covers both.
  for (const ClipperLib::PolyNode* top : tree.Childs) outer.push_back(top->Contour);
  polys = std::move(outer);
}

}  // namespace zrslicer
