#pragma once
// Line-string clipping, centroids, hull, distances and predicates through
// Boost.Geometry. Rings are read as open and counter-clockwise, polygons
// with holes as outer ring first; centroids are rounded as Boost rounds
// integer points.

#include "zrslicer/polygon_types.h"

namespace zrslicer {

class BoostGeo {
 public:
  BoostGeo() = delete;

  // Pieces of an open path outside / inside a polygon with holes.
  static Polygons difference_linestr_poly(const Path& line, const Polygons& poly);
  static Polygons intersect_linestr_poly(const Path& line, const Polygons& poly);
  // Douglas-Peucker when tol >= 0 and the ring has 4 points or more.
  static Path simplify_ring(const Path& ring, double tol);

  // (0, 0) when there is nothing to take the centroid of.
  static IntPoint get_centroid_ring(const Path& ring);
  static IntPoint get_centroid_poly(const Polygons& poly);
  static IntPoint get_centroid_linestr(const Path& line);
  static IntPoint get_centroid_linestrs(const Polygons& lines);

  // Counter-clockwise open ring around every point; empty without points.
  static Path get_convex_hull(const Polygons& polys);

  // 0 when either side has nothing.
  static double get_point_linestr_dist(const IntPoint& p, const Path& line);
  static double get_poly_poly_dist(const Polygons& a, const Polygons& b);

  static bool is_covered_by_ring(const Path& a, const Path& b);
  static bool is_covered_by_poly(const Polygons& a, const Polygons& b);
  static bool is_intersect_poly_poly(const Polygons& a, const Polygons& b);
};

}  // namespace zrslicer
