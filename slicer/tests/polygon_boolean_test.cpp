/*
 * Checks the clipping side of Polygon: booleans, offsets of rings and open paths, and the sorting
 * of nested rings into parts, levels and trees. The larger tables hold callables that runCases
 * runs one by one, comparing ring count, net area and orientation but not ring order or start
 * points. The nesting tests do depend on order, because split returns an island before the part
 * around it. Coordinates are whole micrometres, so expected areas can be worked out by hand from
 * side lengths.
 */
#include "polygon_test_shapes.h"
#include "zrslicer/polygon.h"

#include <gtest/gtest.h>

#include <clipper.hpp>

#include <functional>

namespace zrslicer {
namespace {

using namespace shapes;

// Outer rings counter-clockwise, holes clockwise, no repeated first point.
void expectWellFormed(const Polygons& polys, const char* name) {
  for (const Path& p : polys) {
    // A fatal assertion in a helper only leaves the helper, so a short ring ends the checks for
    // this case before front() and back() are read, and runCases goes on with the next row.
    ASSERT_GE(p.size(), 3u) << name;
    EXPECT_NE(p.front(), p.back()) << name;
  }
  // split puts the outer ring first in each part, which lets the sign of the area be checked by
  // position.
  for (const Polygons& part : Polygon::split(polys)) {
    EXPECT_GT(Polygon::area(part.front()), 0) << name;
    for (std::size_t i = 1; i < part.size(); ++i) EXPECT_LT(Polygon::area(part[i]), 0) << name;
  }
}

// One table row. The operation is kept as a callable and runs only when runCases reaches it. rings
// counts outer rings and holes together, and area is what remains after the holes are taken off.
struct BoolCase {
  const char* name;
  std::function<Polygons()> run;
  std::size_t rings;
  double area;
};

// Taking the array by reference lets the compiler deduce N, so a new row needs no count to be
// updated.
template <std::size_t N>
void runCases(const BoolCase (&cases)[N]) {
  for (const BoolCase& c : cases) {
    const Polygons out = c.run();
    EXPECT_EQ(out.size(), c.rings) << c.name;
    EXPECT_DOUBLE_EQ(totalArea(out), c.area) << c.name;
    expectWellFormed(out, c.name);
  }
}

TEST(PolygonBoolean, Table) {
  const Path a = square(0, 0, 10000);
  const Path b = square(5000, 5000, 10000);     // overlaps a quarter of a
  const Path touching = square(10000, 0, 10000);  // shares a's right edge
  const Path far = square(50000, 0, 1000);
  const Path sliver{{0, 0}, {10, 0}};             // degenerate ring
  // The overlap of a and b is 5000 by 5000, or 25e6. The difference is therefore 1e8 - 25e6 = 75e6
  // and the union 2e8 - 25e6 = 175e6. Under even-odd the overlap is lost from both squares, 2e8 -
  // 50e6 = 150e6, which leaves two separate rings.
  const BoolCase cases[] = {
      {"difference overlap", [&] { return Polygon::difference({a}, {b}); }, 1, 75e6},
      {"difference of nothing", [&] { return Polygon::difference({}, {b}); }, 0, 0},
      {"difference by nothing", [&] { return Polygon::difference({a}, {}); }, 1, 1e8},
      {"difference touching", [&] { return Polygon::difference({a}, {touching}); }, 1, 1e8},
      {"difference by a sliver", [&] { return Polygon::difference({a}, {sliver}); }, 1, 1e8},
      {"difference makes a hole", [&] { return Polygon::difference({centred(10000)}, {centred(4000)}); }, 2, 84e6},
      // Even-odd: the overlap of a self-overlapping subject is not filled.
      {"difference even-odd", [&] { return Polygon::difference({a, b}, {}); }, 2, 150e6},
      {"intersect overlap", [&] { return Polygon::intersect({a}, {b}); }, 1, 25e6},
      {"intersect touching", [&] { return Polygon::intersect({a}, {touching}); }, 0, 0},
      {"intersect disjoint", [&] { return Polygon::intersect({a}, {far}); }, 0, 0},
      {"intersect empty", [&] { return Polygon::intersect({}, {a}); }, 0, 0},
      {"union two lists", [&] { return Polygon::union_({a}, {b}); }, 1, 175e6},
      {"union touching", [&] { return Polygon::union_({a}, {touching}); }, 1, 2e8},
      {"union disjoint", [&] { return Polygon::union_({a}, {far}); }, 2, 101e6},
      // Non-zero: a self-overlapping list merges.
      {"union one list", [&] { return Polygon::union_(Polygons{a, b}); }, 1, 175e6},
      {"union nested holes", [&] { return Polygon::union_(Polygons{centred(10000), hole(4000)}); }, 2, 84e6},
      {"union empty", [&] { return Polygon::union_(Polygons{}); }, 0, 0},
      {"union drops slivers", [&] { return Polygon::union_(Polygons{sliver}); }, 0, 0},
  };
  runCases(cases);
}

TEST(PolygonOffset, Table) {
  const Polygons sq{square(0, 0, 10000)};
  const Polygons plate{centred(10000), hole(4000)};
  const Polygons withMid{{{0, 0}, {5000, 0}, {10000, 0}, {10000, 10000}, {0, 10000}}};
  // A distance d changes each side by 2 * d, so 50 turns 10000 into 10100, and -6000 leaves
  // nothing. Several distances are applied in turn: 100 - 50 ends at 10100, and 100 - 50 - 150 =
  // -100 ends at 9800. The two touching squares become one rectangle of 2000 + 100 by 1000 + 100.
  const BoolCase cases[] = {
      {"grow miter", [&] { return Polygon::offset(sq, 50); }, 1, 10100.0 * 10100},
      {"shrink miter", [&] { return Polygon::offset(sq, -50); }, 1, 9900.0 * 9900},
      {"zero distance", [&] { return Polygon::offset(sq, 0); }, 1, 1e8},
      {"shrink away", [&] { return Polygon::offset(sq, -6000); }, 0, 0},
      // Holes run clockwise, so they shrink as the outside grows.
      {"plate grows", [&] { return Polygon::offset(plate, 50); }, 2, 10100.0 * 10100 - 3900.0 * 3900},
      {"two distances", [&] { return Polygon::offset(sq, 100, -50); }, 1, 10100.0 * 10100},
      {"three distances", [&] { return Polygon::offset(sq, 100, -50, -150); }, 1, 9800.0 * 9800},
      {"miter by join", [&] { return Polygon::offset(sq, 50, join_type_t::miter); }, 1, 10100.0 * 10100},
      {"empty", [&] { return Polygon::offset({}, 50); }, 0, 0},
      {"degenerate ring", [&] { return Polygon::offset({{{0, 0}, {1000, 0}}}, 50); }, 0, 0},
      {"collinear input", [&] { return Polygon::offset(withMid, 50); }, 1, 10100.0 * 10100},
      {"touching rings merge", [&] { return Polygon::offset({square(0, 0, 1000), square(1000, 0, 1000)}, 50); }, 1,
       2100.0 * 1100},
      {"optimized", [&] { return Polygon::offsetOptimized(withMid, 50, 100); }, 1, 10100.0 * 10100},
      {"optimized twice", [&] { return Polygon::offsetOptimized(sq, 100, -50, 100); }, 1, 10100.0 * 10100},
      {"optimized empty", [&] { return Polygon::offsetOptimized({}, 50, 100); }, 0, 0},
  };
  runCases(cases);
}

TEST(PolygonOffset, JoinTypesShapeTheCorners) {
  const Polygons sq{square(0, 0, 10000)};
  const double d = 1000;
  const double miter = totalArea(Polygon::offset(sq, d, join_type_t::miter));
  const double square_ = totalArea(Polygon::offset(sq, d, join_type_t::square));
  const double round = totalArea(Polygon::offset(sq, d, join_type_t::round));
  // The square and the strips along its four edges are the same for every join type, so the
  // results differ only in what is added at the corners; a miter adds the full d * d at each.
  const double sides = 1e8 + 4 * 10000 * d;
  EXPECT_DOUBLE_EQ(miter, sides + 4 * d * d);
  // A squared corner cuts the miter's corner at distance d: d² (2√2 - 2) each.
  EXPECT_NEAR(square_, sides + 4 * d * d * (2 * std::sqrt(2.0) - 2), 4 * d);
  // The four quarter circles make up one circle of radius d, about 3.14e6. Chords stand in for the
  // arcs, hence the allowance of 2000.
  EXPECT_NEAR(round, sides + M_PI * d * d, 2000);
  // Squared corners add about 4 * 0.83 * d² = 3.31e6, slightly more than the circle's 3.14e6.
  EXPECT_LT(round, square_);
  EXPECT_EQ(Polygon::offset(sq, d, join_type_t::miter).front().size(), 4u);
  EXPECT_GT(Polygon::offset(sq, d, join_type_t::round).front().size(), 40u);
}

// Largest gap between a corner arc of a grown square and its true circle:
// the sagitta of the chords whose ends lie around the same corner.
double maxSagitta(const Polygons& out, int64_t size, double d) {
  // Finds the nearest point of the original square, one axis at a time. A point pushed out past a
  // corner clamps to that corner, which is the centre of its arc.
  auto clampTo = [&](int64_t v) { return v < 0 ? 0 : (v > size ? size : v); };
  auto isCorner = [&](int64_t c) { return c == 0 || c == size; };
  double worst = 0;
  for (const Path& p : out)
    for (std::size_t i = 0; i < p.size(); ++i) {
      const IntPoint& a = p[i];
      const IntPoint& b = p[(i + 1) % p.size()];
      const IntPoint ca(clampTo(a.X), clampTo(a.Y));
      // Both ends must belong to the same corner. The long straight edges run from one corner's
      // arc to another's, and counting them would swamp the result.
      if (!isCorner(ca.X) || !isCorner(ca.Y) || ca != IntPoint(clampTo(b.X), clampTo(b.Y))) continue;
      // Arc points lie on the circle up to the rounding to whole coordinates.
      EXPECT_NEAR(std::hypot(double(a.X - ca.X), double(a.Y - ca.Y)), d, 1);
      const double mx = (a.X + b.X) / 2.0 - ca.X, my = (a.Y + b.Y) / 2.0 - ca.Y;
      // The chord's midpoint is where it lies furthest inside the circle: at d = 2000, a midpoint
      // 1995 from the corner gives a gap of 5.
      worst = std::max(worst, d - std::hypot(mx, my));
    }
  return worst;
}

TEST(PolygonOffset, RoundToleranceFollowsTheDistance) {
  const Polygons sq{square(0, 0, 10000)};
  // Arc tolerance min(10, 2000) / 2 = 5, against the default 0.25.
  const double coarse = maxSagitta(Polygon::offsetRound(sq, 2000, 10), 10000, 2000);
  // The lower bound matters as much as the upper one, since an offset that ignored the given
  // maximum and used the fine default would stay below it.
  EXPECT_GT(coarse, 2.5);
  EXPECT_LE(coarse, 7.5);
  EXPECT_LE(maxSagitta(Polygon::offset(sq, 2000, join_type_t::round), 10000, 2000), 1.5);
  // With a large maximum the distance limits it: min(5000, 100) / 2 = 50.
  const double wide = maxSagitta(Polygon::offsetRound(sq, 100, 5000), 10000, 100);
  // Again bounded from below, to show that the arcs are coarser than with a maximum of 10.
  EXPECT_GT(wide, 10);
  EXPECT_LE(wide, 50);
  // Shrinking with round joins keeps the square's corners sharp.
  EXPECT_DOUBLE_EQ(totalArea(Polygon::offsetRound(sq, -50, 10)), 9900.0 * 9900);
  EXPECT_TRUE(Polygon::offsetRound({}, 50, 10).empty());
}

TEST(PolygonOffset, PathBands) {
  // The distance counts to each side, so every band here is 200 wide. Square ends reach another
  // 100 past the end points, from -100 to 10100, while butt ends stop exactly at 0 and 10000.
  const Path seg{{0, 0}, {10000, 0}};
  struct Case {
    const char* name;
    Polygons out;
    AABB2i box;
  } cases[] = {
      {"square ends", Polygon::offsetPath(seg, 100, false), {-100, -100, 10100, 100}},
      {"butt ends", Polygon::offsetPathButt(seg, 100), {0, -100, 10000, 100}},
      {"round join, square ends", Polygon::offsetPathRound(seg, 100, false, 10), {-100, -100, 10100, 100}},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(c.out.size(), 1u) << c.name;
    EXPECT_EQ(Polygon::aabb(c.out), c.box) << c.name;
    EXPECT_GT(Polygon::area(c.out), 0) << c.name;
  }
  // A closed line around a ring is a band: one part with one hole.
  const PolygonParts band = Polygon::split(Polygon::offsetPath(square(0, 0, 10000), 100, true));
  ASSERT_EQ(band.size(), 1u);
  ASSERT_EQ(band[0].size(), 2u);
  // The band reaches 100 to both sides of the ring: its outside measures 10000 + 200 and its hole
  // 10000 - 200, with sharp corners on both.
  EXPECT_DOUBLE_EQ(Polygon::area(band[0]), 10200.0 * 10200 - 9800.0 * 9800);
  // The round band's outside corners are arcs.
  const PolygonParts roundBand = Polygon::split(Polygon::offsetPathRound(square(0, 0, 10000), 100, true, 10));
  ASSERT_EQ(roundBand.size(), 1u);
  // Sharp corners would give four points, so more than eight shows that the corners are rounded.
  EXPECT_GT(roundBand[0][0].size(), 8u);
  EXPECT_TRUE(Polygon::offsetPath({}, 100, false).empty());
  EXPECT_TRUE(Polygon::offsetPathButt({}, 100).empty());
}

TEST(PolygonOffset, OptimizedDropsCollinearPoints) {
  const Polygons withMid{{{0, 0}, {5000, 0}, {10000, 0}, {10000, 10000}, {0, 10000}}};
  const Polygons out = Polygon::offsetOptimized(withMid, 50, 100, join_type_t::round);
  ASSERT_EQ(out.size(), 1u);
  // Round corners of 50 µm fold into single points at a 100 µm tolerance.
  EXPECT_LE(out[0].size(), 8u);
  // Measured against the square with sharp corners; each corner may differ by up to its 50 by 50
  // patch.
  EXPECT_NEAR(Polygon::area(out), 10100.0 * 10100, 4 * 50 * 50);
}

// Squares nested one in another, alternating orientation like slices.
Polygons nested(int levels) {
  Polygons rings;
  for (int i = 0; i < levels; ++i) {
    // Sides run 20000, 16000, 12000, 8000, 4000. A sixth level would have side 0, so five is the
    // most this can build.
    const Path r = centred(20000 - 4000 * i);
    rings.push_back(i % 2 ? reversed(r) : r);
  }
  return rings;
}

TEST(PolygonNesting, SplitIntoParts) {
  struct Case {
    const char* name;
    Polygons in;
    // A part is one outer ring with the holes directly inside it, and the innermost part comes
    // first. With five levels the 4000 square stands alone, then come 12000 with its hole of 8000
    // and 20000 with its hole of 16000, hence {1, 2, 2}.
    std::vector<std::size_t> ringsPerPart;  // in output order
  } cases[] = {
      {"empty", {}, {}},
      {"one square", nested(1), {1}},
      {"square with hole", nested(2), {2}},
      {"island in hole", nested(3), {1, 2}},
      {"hole in island", nested(4), {2, 2}},
      {"five levels", nested(5), {1, 2, 2}},
      {"two disjoint", {square(0, 0, 1000), square(5000, 0, 1000)}, {1, 1}},
      {"touching merge", {square(0, 0, 1000), square(1000, 0, 1000)}, {1}},
      {"degenerate ring", {{{0, 0}, {1000, 0}}}, {}},
      {"collinear ring", {{{0, 0}, {500, 0}, {1000, 0}}}, {}},
  };
  for (const Case& c : cases) {
    const PolygonParts parts = Polygon::split(c.in);
    ASSERT_EQ(parts.size(), c.ringsPerPart.size()) << c.name;
    for (std::size_t i = 0; i < parts.size(); ++i) {
      EXPECT_EQ(parts[i].size(), c.ringsPerPart[i]) << c.name << " part " << i;
      EXPECT_GT(Polygon::area(parts[i].front()), 0) << c.name;
      for (std::size_t h = 1; h < parts[i].size(); ++h) EXPECT_LT(Polygon::area(parts[i][h]), 0) << c.name;
    }
  }
}

TEST(PolygonNesting, IslandsComeBeforeTheirSurroundings) {
  const PolygonParts parts = Polygon::split(nested(3));
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(Polygon::aabb(parts[0]), AABB2i(-6000, -6000, 6000, 6000));
  EXPECT_EQ(Polygon::aabb(parts[1][0]), AABB2i(-10000, -10000, 10000, 10000));
  EXPECT_EQ(Polygon::aabb(parts[1][1]), AABB2i(-8000, -8000, 8000, 8000));
}

TEST(PolygonNesting, LevelsAndTree) {
  // Two plates, each with a hole, and an island in the first hole.
  Polygons in{centred(10000), hole(6000), centred(2000)};
  // The second plate is the first one moved by 20000, so it spans 15000 to 25000 in X and stays
  // clear of the first, which ends at 5000.
  for (const Path& r : Polygons{centred(10000), hole(6000)}) {
    Path moved = r;
    for (IntPoint& p : moved) p.X += 20000;
    in.push_back(moved);
  }
  const std::vector<Polygons> levels = Polygon::split2levels(in);
  // Depth decides the level across all plates: both outer rings are at 0, both holes at 1 and the
  // island at 2.
  ASSERT_EQ(levels.size(), 3u);
  EXPECT_EQ(levels[0].size(), 2u);
  EXPECT_EQ(levels[1].size(), 2u);
  EXPECT_EQ(levels[2].size(), 1u);
  for (const Path& p : levels[1]) EXPECT_LT(Polygon::area(p), 0);
  EXPECT_TRUE(Polygon::split2levels({}).empty());

  ClipperLib::PolyTree tree;
  Polygon::split2polyTree(in, tree);
  // ChildCount sees only the two outermost rings, while Total counts the nodes at every depth: 2 +
  // 2 + 1 = 5.
  EXPECT_EQ(tree.ChildCount(), 2);
  EXPECT_EQ(tree.Total(), 5);
}

TEST(PolygonNesting, OuterAndInnerRings) {
  Polygons outer, inner;
  Polygon::splitOuterInner(nested(4), outer, inner);
  ASSERT_EQ(outer.size(), 1u);
  EXPECT_EQ(Polygon::aabb(outer[0]).maxX, 10000);
  EXPECT_GT(Polygon::area(outer[0]), 0);
  // The island's part first (island, its hole), then the outer ring's hole;
  // every one reversed.
  ASSERT_EQ(inner.size(), 3u);
  // The half sides tell the rings apart: 6000 is the island, 4000 its hole and 8000 the outer
  // ring's hole. Being reversed, the island has a negative area and the holes a positive one.
  EXPECT_EQ(Polygon::aabb(inner[0]).maxX, 6000);
  EXPECT_LT(Polygon::area(inner[0]), 0);
  EXPECT_EQ(Polygon::aabb(inner[1]).maxX, 4000);
  EXPECT_GT(Polygon::area(inner[1]), 0);
  EXPECT_EQ(Polygon::aabb(inner[2]).maxX, 8000);
  EXPECT_GT(Polygon::area(inner[2]), 0);

  // Appends to what the lists hold.
  Polygon::splitOuterInner(nested(1), outer, inner);
  // A single square has no inner rings, so only outer grows, from one to two.
  EXPECT_EQ(outer.size(), 2u);
  EXPECT_EQ(inner.size(), 3u);
}

TEST(PolygonNesting, RemoveInnerPolys) {
  Polygons polys = nested(3);
  polys.push_back(square(30000, 0, 1000));
  Polygon::removeInnerPolys(polys);
  ASSERT_EQ(polys.size(), 2u);
  // Only rings that lie in no other ring stay: the 20000 square and the separate 1000 square, 4e8
  // + 1e6. The hole and the island inside it both go.
  EXPECT_DOUBLE_EQ(Polygon::area(polys), 4e8 + 1e6);
  Polygons none;
  Polygon::removeInnerPolys(none);
  EXPECT_TRUE(none.empty());
}

}  // namespace
}  // namespace zrslicer
