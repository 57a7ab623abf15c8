/*
 * Checks the BoostGeo helpers on integer paths: clipping lines by polygons, simplifying rings,
 * centroids, hulls, distances and cover tests. Clipping runs inside the loop over its table,
 * whereas the centroid and cover tables hold results already computed when the table is built, so
 * their loops only compare. Empty inputs are pinned down as well: they give an empty path, the
 * origin, 0 or false, except that a line clipped by an empty polygon stays whole on the outside.
 */
#include "polygon_test_shapes.h"
#include "zrslicer/boost_geo.h"
#include "zrslicer/polygon.h"

#include <gtest/gtest.h>

namespace zrslicer {
namespace {

using namespace shapes;

struct LineClipCase {
  const char* name;
  Path line;
  Polygons poly;
  std::vector<double> outside;  // lengths of the pieces outside, in order
  std::vector<double> inside;   // lengths of the pieces inside
};

TEST(PolygonBoostGeo, LineStringClipping) {
  const Polygons sq{centred(10000)};
  const Polygons plate{centred(10000), hole(4000)};
  // The line is 20000 long: 10000 lie within the square and 5000 stick out on each side. The
  // plate's hole turns the middle 4000 into an outside piece and leaves 3000 of material on either
  // side of it.
  const Path across{{-10000, 0}, {10000, 0}};
  const LineClipCase cases[] = {
      {"across a square", across, sq, {5000, 5000}, {10000}},
      {"across a plate", across, plate, {5000, 5000, 4000}, {3000, 3000}},
      {"inside", {{-1000, 0}, {1000, 0}}, sq, {}, {2000}},
      {"outside", {{-10000, 9000}, {10000, 9000}}, sq, {20000}, {}},
      {"bent", {{-10000, 0}, {0, 0}, {0, 10000}}, sq, {5000, 5000}, {10000}},
      // Nothing to cut by: all of the line lies outside, none inside.
      {"empty polygon", across, {}, {20000}, {}},
      {"empty line", {}, sq, {}, {}},
  };
  // Returns the piece lengths in ascending order. The expected lists are sorted too, so the order
  // in which the pieces come back has no effect.
  auto lengths = [](const Polygons& pieces) {
    std::vector<double> l;
    // false measures an open line, without a closing segment back to its start.
    for (const Path& p : pieces) l.push_back(Polygon::length(p, false));
    std::sort(l.begin(), l.end());
    return l;
  };
  auto sorted = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v;
  };
  for (const LineClipCase& c : cases) {
    EXPECT_EQ(lengths(BoostGeo::difference_linestr_poly(c.line, c.poly)), sorted(c.outside)) << c.name;
    EXPECT_EQ(lengths(BoostGeo::intersect_linestr_poly(c.line, c.poly)), sorted(c.inside)) << c.name;
  }
  // Pieces keep the line's direction.
  const Polygons in = BoostGeo::intersect_linestr_poly(across, sq);
  ASSERT_EQ(in.size(), 1u);
  EXPECT_EQ(in[0].front(), IntPoint(-5000, 0));
  EXPECT_EQ(in[0].back(), IntPoint(5000, 0));
}

TEST(PolygonBoostGeo, SimplifyRing) {
  // The extra points lie 3 and 2 off their edges, both within the tolerance of 10, so only the
  // four corners remain.
  const Path withMids{{0, 0}, {5000, 3}, {10000, 0}, {10000, 10000}, {5000, 9998}, {0, 10000}};
  const Path out = BoostGeo::simplify_ring(withMids, 10);
  EXPECT_EQ(out.size(), 4u);
  EXPECT_GT(Polygon::area(out), 0);
  EXPECT_NE(out.front(), out.back());
  // Short rings and negative tolerances are copied.
  const Path tri{{0, 0}, {5, 0}, {0, 5}};
  EXPECT_EQ(BoostGeo::simplify_ring(tri, 10), tri);
  EXPECT_EQ(BoostGeo::simplify_ring(withMids, -1), withMids);
  EXPECT_TRUE(BoostGeo::simplify_ring({}, 10).empty());
}

TEST(PolygonBoostGeo, Centroids) {
  // Rings are weighted by area and lines by length. For the plate, (1e8 * 5000 - 25e6 * 2500) /
  // 75e6 gives 5833 on both axes. The bent line has 1000 around (500, 0) and 3000 around (1000,
  // 1500), which gives (875, 1125). The two separate lines weigh 1 to 3 as well: X is (500 + 3 *
  // 1500) / 4 = 1250 and Y is 3 * 1000 / 4 = 750.
  struct Case {
    const char* name;
    IntPoint got, want;
  } cases[] = {
      {"ring", BoostGeo::get_centroid_ring(square(0, 0, 10000)), {5000, 5000}},
      {"empty ring", BoostGeo::get_centroid_ring({}), {0, 0}},
      {"one-point ring", BoostGeo::get_centroid_ring({{7, 9}}), {7, 9}},
      // A plate whose hole sits off-centre pulls the centroid away from it.
      {"plate", BoostGeo::get_centroid_poly({square(0, 0, 10000), reversed(square(0, 0, 5000))}), {5833, 5833}},
      {"no paths", BoostGeo::get_centroid_poly({}), {0, 0}},
      {"empty outer", BoostGeo::get_centroid_poly({{}}), {0, 0}},
      {"line", BoostGeo::get_centroid_linestr({{0, 0}, {1000, 0}, {1000, 3000}}), {875, 1125}},
      {"empty line", BoostGeo::get_centroid_linestr({}), {0, 0}},
      {"one-point line", BoostGeo::get_centroid_linestr({{4, 5}}), {4, 5}},
      {"coinciding points", BoostGeo::get_centroid_linestr({{4, 5}, {4, 5}, {4, 5}}), {4, 5}},
      {"lines", BoostGeo::get_centroid_linestrs({{{0, 0}, {1000, 0}}, {{0, 1000}, {3000, 1000}}}), {1250, 750}},
      {"no lines", BoostGeo::get_centroid_linestrs({}), {0, 0}},
      {"empty lines", BoostGeo::get_centroid_linestrs({{}, {}}), {0, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
}

TEST(PolygonBoostGeo, ConvexHull) {
  // An L with an inner corner, a point inside and a second ring.
  const Polygons in{{{0, 0}, {2000, 0}, {2000, 1000}, {1000, 1000}, {1000, 2000}, {0, 2000}}, {{500, 500}}};
  const Path hull = BoostGeo::get_convex_hull(in);
  EXPECT_EQ(hull.size(), 5u);
  EXPECT_GT(Polygon::area(hull), 0);
  EXPECT_NE(hull.front(), hull.back());
  // The hull bridges the inner corner from (2000, 1000) to (1000, 2000), so it is the full 2000
  // square less a triangle of 1000 * 1000 / 2. The second ring's point lies inside and adds
  // nothing.
  EXPECT_DOUBLE_EQ(Polygon::area(hull), 4e6 - 0.5e6);
  EXPECT_TRUE(BoostGeo::get_convex_hull({}).empty());
  EXPECT_TRUE(BoostGeo::get_convex_hull({{}, {}}).empty());
}

TEST(PolygonBoostGeo, Distances) {
  const Polygons a{square(0, 0, 1000)};
  const Polygons b{square(2000, 0, 1000)};
  EXPECT_DOUBLE_EQ(BoostGeo::get_point_linestr_dist({500, 300}, {{0, 0}, {1000, 0}}), 300);
  EXPECT_DOUBLE_EQ(BoostGeo::get_point_linestr_dist({3, 4}, {{0, 0}}), 5);
  EXPECT_DOUBLE_EQ(BoostGeo::get_point_linestr_dist({3, 4}, {}), 0);
  EXPECT_DOUBLE_EQ(BoostGeo::get_poly_poly_dist(a, b), 1000);
  EXPECT_DOUBLE_EQ(BoostGeo::get_poly_poly_dist(a, {square(500, 500, 1000)}), 0);
  // An empty polygon gives 0, the same as overlapping ones, so the distance alone doesn't tell a
  // caller which of the two it was.
  EXPECT_DOUBLE_EQ(BoostGeo::get_poly_poly_dist(a, {}), 0);
  EXPECT_DOUBLE_EQ(BoostGeo::get_poly_poly_dist({}, b), 0);
  // Inside the hole of a plate the nearest material is the hole's wall.
  EXPECT_DOUBLE_EQ(BoostGeo::get_poly_poly_dist({centred(10000), hole(6000)}, {centred(2000)}), 2000);
}

TEST(PolygonBoostGeo, CoverAndIntersect) {
  const Polygons plate{centred(10000), hole(4000)};
  // Boundaries count as part of a shape: a ring that shares an edge is still covered, and squares
  // meeting at X = 1000 intersect, while a gap of 1 separates them. A hole is not material, so a
  // square lying wholly within it is neither covered nor intersected.
  struct Case {
    const char* name;
    bool got, want;
  } cases[] = {
      {"ring inside", BoostGeo::is_covered_by_ring(centred(2000), centred(4000)), true},
      {"ring on the boundary", BoostGeo::is_covered_by_ring(square(0, 0, 2000), centred(4000)), true},
      {"ring sticking out", BoostGeo::is_covered_by_ring(centred(6000), centred(4000)), false},
      {"poly in material", BoostGeo::is_covered_by_poly({square(3000, 0, 1000)}, plate), true},
      {"poly in the hole", BoostGeo::is_covered_by_poly({centred(1000)}, plate), false},
      {"plate by itself", BoostGeo::is_covered_by_poly(plate, plate), true},
      {"touching", BoostGeo::is_intersect_poly_poly({square(0, 0, 1000)}, {square(1000, 0, 1000)}), true},
      {"disjoint", BoostGeo::is_intersect_poly_poly({square(0, 0, 1000)}, {square(1001, 0, 1000)}), false},
      {"in the hole", BoostGeo::is_intersect_poly_poly(plate, {centred(1000)}), false},
      {"empty", BoostGeo::is_intersect_poly_poly({}, plate), false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
}

}  // namespace
}  // namespace zrslicer
