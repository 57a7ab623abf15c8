/*
 * Checks the Polygon functions that clean up paths in place: removing redundant points, dropping
 * rings that are too small or too short, and trimming a length off either end. The tables copy
 * each input, run one function on the copy and compare the result point by point, so which points
 * survive, their order and the ring's start all matter. A path that collapses is expected to end
 * up empty, and the functions that take whole lists then remove such entries.
 */
#include "polygon_test_shapes.h"
#include "zrslicer/polygon.h"

#include <gtest/gtest.h>

namespace zrslicer {
namespace {

using namespace shapes;

struct OptimizeCase {
  const char* name;
  Path in;
  int64_t tol;
  Path out;
};

TEST(PolygonClean, OptimizePolygonTable) {
  const Path corners = square(0, 0, 10000);
  // Of two points that nearly coincide, the position decides which one stays. (10003, 4) is 5 away
  // from (10000, 0) and goes, but where the first point is repeated at the end the leading copy
  // goes, so the ring then starts at (10000, 0).
  const OptimizeCase cases[] = {
      {"empty", {}, 100, {}},
      // Too short to scan: left alone, never read past the end.
      {"one point", {{5, 5}}, 100, {{5, 5}}},
      {"two points", {{0, 0}, {1, 1}}, 100, {{0, 0}, {1, 1}}},
      {"plain square", corners, 100, corners},
      {"midpoint", {{0, 0}, {5000, 0}, {10000, 0}, {10000, 10000}, {0, 10000}}, 100, corners},
      {"collinear run",
       {{0, 0}, {2000, 0}, {4000, 0}, {6000, 0}, {8000, 0}, {10000, 0}, {10000, 10000}, {0, 10000}},
       100, corners},
      {"repeated first point", {{0, 0}, {10000, 0}, {10000, 10000}, {0, 10000}, {0, 0}}, 100,
       {{10000, 0}, {10000, 10000}, {0, 10000}, {0, 0}}},
      {"near duplicate", {{0, 0}, {10000, 0}, {10003, 4}, {10000, 10000}, {0, 10000}}, 100, corners},
      {"all within 5 um", {{0, 0}, {5, 0}, {5, 5}, {0, 5}, {2, 3}}, 100, {}},
      {"tiny triangle", {{0, 0}, {50, 0}, {0, 50}}, 100, {}},
      // A straight-through point goes even at tolerance 0.
      {"zero tolerance", {{0, 0}, {5000, 0}, {10000, 0}, {10000, 10000}, {0, 10000}}, 0, corners},
      {"almost straight", {{0, 0}, {5000, 1}, {10000, 0}, {10000, 10000}, {0, 10000}}, 0, corners},
      {"zero tolerance keeps a bend", {{0, 0}, {5000, 100}, {10000, 0}, {10000, 10000}, {0, 10000}}, 0,
       {{0, 0}, {5000, 100}, {10000, 0}, {10000, 10000}, {0, 10000}}},
  };
  for (const OptimizeCase& c : cases) {
    Path p = c.in;
    Polygon::optimizePolygon(p, c.tol);
    EXPECT_EQ(p, c.out) << c.name;
  }
}

TEST(PolygonClean, OptimizeKeepsAnOrderedSubsetCloseToTheRing) {
  const Path ring = circle(0, 0, 20000, 2000);
  Path p = ring;
  Polygon::optimizePolygon(p, 100);
  ASSERT_GE(p.size(), 10u);
  // Together with the lower limit of ten points, this asks for a real reduction that still leaves
  // a ring.
  EXPECT_LT(p.size(), ring.size() / 4);
  // The kept points appear in the input's order.
  std::size_t k = 0;
  // Walks the input once and moves k on only when the next kept point turns up. k reaches p.size()
  // only if every kept point is an input point and they come in the same order.
  for (const IntPoint& q : ring)
    if (k < p.size() && q == p[k]) ++k;
  EXPECT_EQ(k, p.size());
  EXPECT_GT(Polygon::area(p), 0);
  // An outline that moves by at most 100 changes the area by no more than roughly its length times
  // 100.
  EXPECT_NEAR(Polygon::area(p), Polygon::area(ring), Polygon::length(ring, true) * 100);
}

TEST(PolygonClean, OptimizePolygonsDropsCollapsedRings) {
  // The second ring collapses because its points all lie within a few micrometres, and the third
  // has just two points. The square and the hole survive unchanged and in order.
  Polygons polys{square(0, 0, 10000), {{0, 0}, {5, 0}, {5, 5}, {0, 5}}, {{1, 1}, {2, 2}}, hole(2000)};
  Polygon::optimizePolygons(polys, 100);
  ASSERT_EQ(polys.size(), 2u);
  EXPECT_EQ(polys[0], square(0, 0, 10000));
  EXPECT_EQ(polys[1], hole(2000));
}

struct InvalidPointCase {
  const char* name;
  Path in;
  // One flag per point, true to remove it. Points beyond the end of the flags are kept.
  std::vector<bool> removed;
  int64_t tol;
  Path out;
};

TEST(PolygonClean, RemoveInvalidPointTable) {
  // When two points remain, their distance decides: 500 apart stays, 50 apart empties the path at
  // a tolerance of 100. In the overwritten case the survivor (500, 0) moves to the front while the
  // second entry still holds (500, 0), so the distance is 0 and the path is emptied.
  const InvalidPointCase cases[] = {
      {"keeps more than two", {{0, 0}, {1, 0}, {2, 0}, {3, 0}}, {false, true, false, false}, 100,
       {{0, 0}, {2, 0}, {3, 0}}},
      {"two far apart", {{0, 0}, {1, 0}, {500, 0}}, {false, true, false}, 100, {{0, 0}, {500, 0}}},
      {"two too close", {{0, 0}, {1, 0}, {50, 0}}, {false, true, false}, 100, {}},
      // One left: judged by the compacted path's first two entries.
      {"one left, far entries", {{0, 0}, {500, 0}}, {false, true}, 100, {{0, 0}}},
      {"one left, overwritten entry", {{0, 0}, {500, 0}}, {true, false}, 100, {}},
      {"one left, close entries", {{0, 0}, {1, 0}, {20, 0}}, {false, true, true}, 100, {}},
      {"none left", {{0, 0}, {500, 0}}, {true, true}, 100, {}},
      {"lone point", {{7, 7}}, {false}, 100, {{7, 7}}},
      {"flagged lone point", {{7, 7}}, {true}, 100, {}},
      {"empty", {}, {}, 100, {}},
      {"short flags", {{0, 0}, {500, 0}, {500, 500}}, {true}, 100, {{500, 0}, {500, 500}}},
  };
  for (const InvalidPointCase& c : cases) {
    Path p = c.in;
    Polygon::removeInvalidPoint(p, c.removed, c.tol);
    EXPECT_EQ(p, c.out) << c.name;
  }
}

TEST(PolygonClean, RemoveTinyPolygonKeepsOrder) {
  Polygons polys{square(0, 0, 100), square(0, 0, 10), hole(30), square(0, 0, 20), {}};
  // The areas are 10000, 100, 900, 400 and 0. The limit is inclusive, so only the 10 µm square and
  // the empty path go.
  Polygon::removeTinyPolygon(polys, 400);  // a 20 µm square is exactly 400
  ASSERT_EQ(polys.size(), 3u);
  EXPECT_EQ(polys[0], square(0, 0, 100));
  EXPECT_EQ(polys[1], hole(30));  // holes count by their absolute area
  EXPECT_EQ(polys[2], square(0, 0, 20));
}

TEST(PolygonClean, RemoveInvalidElem) {
  Polygons polys{{{0, 0}}, square(0, 0, 10), {{0, 0}, {1, 1}}, square(5, 5, 10)};
  // The number is the least size that stays: points for a path here, rings for a part below.
  Polygon::removeInvalidElem(polys, 3);
  EXPECT_EQ(polys, (Polygons{square(0, 0, 10), square(5, 5, 10)}));
  PolygonParts parts{{square(0, 0, 10)}, {}, {square(0, 0, 10), hole(2)}};
  Polygon::removeInvalidElem(parts, 1);
  EXPECT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[1].size(), 2u);
}

struct TrimCase {
  const char* name;
  Path in;
  double len;
  Path out;
};

// The function comes in as a plain pointer, so both trim tests share this loop and both functions
// must keep the same signature.
template <std::size_t N>
void runTrims(const TrimCase (&cases)[N], void (*trim)(Path&, double)) {
  for (const TrimCase& c : cases) {
    Path p = c.in;
    trim(p, c.len);
    EXPECT_EQ(p, c.out) << c.name;
  }
}

TEST(PolygonClean, TrimBackTable) {
  // The path is 200 long. Trimming 150 uses up the last segment and half of the first, ending at
  // (50, 0). Trimming 195 would leave 5, so the rest folds into the cut point (5, 0), and a length
  // beyond the whole path leaves the start point. The diagonal is 5000 long, so cutting 1000 keeps
  // 4/5 of it: (2400, 3200).
  const Path l{{0, 0}, {100, 0}, {100, 100}};
  const TrimCase cases[] = {
      {"inside a segment", l, 150, {{0, 0}, {50, 0}}},
      {"short rest folds", l, 195, {{5, 0}}},
      {"whole segment", l, 100, {{0, 0}, {100, 0}}},
      {"within the last segment", l, 30, {{0, 0}, {100, 0}, {100, 70}}},
      {"nothing", l, 0, l},
      {"longer than the path", l, 500, {{0, 0}}},
      {"duplicate end point", {{0, 0}, {100, 0}, {100, 0}}, 50, {{0, 0}, {50, 0}}},
      {"single point", {{3, 3}}, 10, {{3, 3}}},
      {"diagonal", {{0, 0}, {3000, 4000}}, 1000, {{0, 0}, {2400, 3200}}},
  };
  runTrims(cases, &Polygon::trimBack);
}

TEST(PolygonClean, TrimFrontTable) {
  // The mirror image of trimming at the back: 195 folds the rest into the cut point (100, 95), and
  // too great a length leaves the path's last point instead of its first.
  const Path l{{0, 0}, {100, 0}, {100, 100}};
  const TrimCase cases[] = {
      {"inside a segment", l, 150, {{100, 50}, {100, 100}}},
      {"short rest folds", l, 195, {{100, 95}}},
      {"whole segment", l, 100, {{100, 0}, {100, 100}}},
      {"within the first segment", l, 30, {{30, 0}, {100, 0}, {100, 100}}},
      {"nothing", l, 0, l},
      {"longer than the path", l, 500, {{100, 100}}},
      {"single point", {{3, 3}}, 10, {{3, 3}}},
      {"empty", {}, 10, {}},
  };
  runTrims(cases, &Polygon::trimFront);
}

}  // namespace
}  // namespace zrslicer
