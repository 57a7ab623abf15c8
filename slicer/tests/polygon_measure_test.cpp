/*
 * Holds the measuring functions of Polygon and the segment distance of Point2i to values that can
 * be worked out by hand. The shapes are small integer rings, so areas, lengths and squared
 * distances come out exact. Each test builds its own input and shares no state with the others.
 * Where a test loops over a table, the case's name or point is streamed into the failure message
 * to tell which row broke.
 */
#include "polygon_test_shapes.h"
#include "zrslicer/point2i.h"
#include "zrslicer/polygon.h"

#include <gtest/gtest.h>

#include <limits>

namespace zrslicer {
namespace {

using namespace shapes;

// Bounds of an inverted box, minimum above maximum: what aabb gives when it has no point to take
// in. Any real point then replaces both ends.
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

TEST(PolygonMeasure, BoxOfPathsAndLists) {
  EXPECT_EQ(Polygon::aabb(Path{}), AABB2i(kMax, kMax, kMin, kMin));
  EXPECT_EQ(Polygon::aabb(Polygons{}), AABB2i(kMax, kMax, kMin, kMin));
  // A list that holds only empty paths ends up as the default box, which overlaps nothing, as
  // checked below.
  EXPECT_EQ(Polygon::aabb(Polygons{{}, {}}), AABB2i());
  EXPECT_EQ(Polygon::aabb(Path{{7, -3}}), AABB2i(7, -3, 7, -3));
  // The empty path adds nothing, while the lone point (-5, 40) stretches the 0..10 square to x
  // -5..10 and y 0..40.
  EXPECT_EQ(Polygon::aabb(Polygons{square(0, 0, 10), {}, {{-5, 40}}}), AABB2i(-5, 0, 10, 40));

  // Touching boxes overlap, empty ones never do.
  EXPECT_TRUE(AABB2i(0, 0, 10, 10).overlaps(AABB2i(10, 10, 20, 20)));
  // One unit of gap in x (10 to 11) is enough to part the boxes, although their y ranges are the
  // same.
  EXPECT_FALSE(AABB2i(0, 0, 10, 10).overlaps(AABB2i(11, 0, 20, 10)));
  EXPECT_FALSE(AABB2i().overlaps(AABB2i(0, 0, 10, 10)));
}

// A ring with its expected area. The sign carries the winding: positive for counter-clockwise,
// negative for clockwise, and 0 for rings that enclose nothing.
struct AreaCase {
  const char* name;
  Path path;
  double area;
};

TEST(PolygonMeasure, SignedAreaOfRings) {
  const AreaCase cases[] = {
      {"empty", {}, 0},
      {"one point", {{5, 5}}, 0},
      {"two points", {{0, 0}, {100, 0}}, 0},
      {"collinear", {{0, 0}, {50, 0}, {100, 0}}, 0},
      {"ccw square", square(0, 0, 10000), 1e8},
      {"cw square", reversed(square(0, 0, 10000)), -1e8},
      {"ccw with midpoint", {{0, 0}, {5000, 0}, {10000, 0}, {10000, 10000}, {0, 10000}}, 1e8},
  };
  for (const AreaCase& c : cases) EXPECT_DOUBLE_EQ(Polygon::area(c.path), c.area) << c.name;

  // The hole runs clockwise, so its area is negative and a plain sum over the rings subtracts it:
  // 10000² - 4000² = 84,000,000.
  const Polygons plate{centred(10000), hole(4000)};
  EXPECT_DOUBLE_EQ(Polygon::area(plate), 1e8 - 16e6);
  // Parts add up in the same way; the separate square brings another 1000² = 1e6.
  EXPECT_DOUBLE_EQ(Polygon::area(PolygonParts{plate, {square(20000, 0, 1000)}}), 1e8 - 16e6 + 1e6);
  EXPECT_DOUBLE_EQ(Polygon::area(PolygonParts{}), 0);
}

TEST(PolygonMeasure, LengthOpenAndClosed) {
  const Path l{{0, 0}, {300, 0}, {300, 400}};
  EXPECT_DOUBLE_EQ(Polygon::length(l, false), 700);
  // Closing adds the way back from (300, 400) to the origin, which is 500 by the 3-4-5 triangle,
  // on top of 300 + 400.
  EXPECT_DOUBLE_EQ(Polygon::length(l, true), 1200);
  EXPECT_DOUBLE_EQ(Polygon::length(Path{}, true), 0);
  EXPECT_DOUBLE_EQ(Polygon::length(Path{{3, 4}}, false), 0);
  EXPECT_DOUBLE_EQ(Polygon::length(Path{{3, 4}}, true), 0);
  // The closed flag holds for each path of the list: 1200 for the triangle and 4 × 10 for the
  // square.
  EXPECT_DOUBLE_EQ(Polygon::length(Polygons{l, square(0, 0, 10)}, true), 1240);
}

TEST(PolygonMeasure, SignedArea2Turns) {
  // The result is twice the triangle's area, here 10 × 10, positive for a left turn. Swapping the
  // last two points flips the sign.
  EXPECT_DOUBLE_EQ(Polygon::signedArea2({0, 0}, {10, 0}, {0, 10}), 100);
  EXPECT_DOUBLE_EQ(Polygon::signedArea2({0, 0}, {0, 10}, {10, 0}), -100);
  EXPECT_DOUBLE_EQ(Polygon::signedArea2({0, 0}, {5, 5}, {10, 10}), 0);
}

// The overload for one ring treats its border as outside. The overload for a list, tested next,
// counts points on its rings as inside, so the two cannot be exchanged for border points.
TEST(PolygonMeasure, PointInRingIsStrict) {
  const Path sq = square(0, 0, 1000);
  EXPECT_TRUE(Polygon::pointInPolygon(sq, {500, 500}));
  EXPECT_FALSE(Polygon::pointInPolygon(sq, {0, 500}));     // on an edge
  EXPECT_FALSE(Polygon::pointInPolygon(sq, {1000, 1000}));  // on a corner
  EXPECT_FALSE(Polygon::pointInPolygon(sq, {1500, 500}));
  EXPECT_FALSE(Polygon::pointInPolygon(Path{}, {0, 0}));
  EXPECT_TRUE(Polygon::pointInPolygon(reversed(sq), {500, 500}));  // orientation does not matter
}

TEST(PolygonMeasure, PointInPolygonWithHoles) {
  // The outer ring reaches 5000 from the centre and the hole 2000, so along the x axis the
  // material lies between 2000 and 5000, both ends included.
  const Polygons plate{centred(10000), hole(4000)};
  struct Case {
    IntPoint p;
    bool inside;
  } cases[] = {
      {{3000, 0}, true},     // in the material
      {{0, 0}, false},       // in the hole
      {{-5000, 0}, true},    // on the outer ring
      {{2000, 0}, true},     // on the hole's ring
      {{6000, 0}, false},    // outside
  };
  for (const Case& c : cases) EXPECT_EQ(Polygon::pointInPolygon(plate, c.p), c.inside) << c.p;
  EXPECT_FALSE(Polygon::pointInPolygon(Polygons{}, {0, 0}));
}

TEST(PolygonMeasure, ClosestPointIndex) {
  int64_t d2 = 0;
  // With no point to choose, the index is -1 and the distance is still written: d2 goes from 0 to
  // the largest value.
  EXPECT_EQ(Polygon::findClosestPoint(Path{}, {0, 0}, d2), -1);
  EXPECT_EQ(d2, kMax);
  // (0,10) and (10,0) tie: the first wins.
  const Path p{{100, 100}, {0, 10}, {10, 0}};
  EXPECT_EQ(Polygon::findClosestPoint(p, {0, 0}, d2), 1);
  EXPECT_EQ(d2, 100);
  // The result is a squared distance: from (99, 98) to (100, 100) it is 1² + 2² = 5.
  EXPECT_EQ(Polygon::findClosestPoint(p, {99, 98}, d2), 0);
  EXPECT_EQ(d2, 5);
}

TEST(PolygonMeasure, ClosestPositionOnSegments) {
  const Path u{{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}};  // open U, the left side missing
  // With the left side missing, the end (0, 1000) is nearest: 100² + 400² against 100² + 600² for
  // (0, 0). Closing the path adds the left side, and the point projects straight onto it.
  EXPECT_EQ(Polygon::findClosestPos({u}, false, {-100, 600}), IntPoint(0, 1000));
  EXPECT_EQ(Polygon::findClosestPos({u}, true, {-100, 600}), IntPoint(0, 600));
  // Equally near to two segments: the first one found stays.
  EXPECT_EQ(Polygon::findClosestPos({u}, false, {-100, 500}), IntPoint(0, 0));
  // The bottom side is 400 away, the right side 500 and the top 600.
  EXPECT_EQ(Polygon::findClosestPos({u}, false, {500, 400}), IntPoint(500, 0));
  // Nothing to measure against: the point itself.
  EXPECT_EQ(Polygon::findClosestPos({}, false, {7, 8}), IntPoint(7, 8));
  EXPECT_EQ(Polygon::findClosestPos({{{3, 3}}}, false, {7, 8}), IntPoint(7, 8));
  // A closed single point is a segment of no length.
  EXPECT_EQ(Polygon::findClosestPos({{{3, 3}}}, true, {7, 8}), IntPoint(3, 3));
  // The nearer of two paths.
  EXPECT_EQ(Polygon::findClosestPos({u, {{400, 300}, {600, 300}}}, false, {500, 400}), IntPoint(500, 300));
}

// Segment a-b and query point p, with the expected nearest point q and the squared distance d2
// from p to q.
struct Dist2Case {
  const char* name;
  IntPoint a, b, p;
  IntPoint q;
  int64_t d2;
};

// In the truncation case the projection of (1, 3) on (3, 1) is 6/10 of the segment, or (1.8, 0.6),
// which is cut to (1, 0); d2 is then measured to that cut point, 3² = 9. In the far case each
// product is 5e18 and fits 64 bits, but their sum of 1e19 does not, and the answer must still be
// the end b.
TEST(PolygonMeasure, NearestPointOfSegment) {
  const Dist2Case cases[] = {
      {"before a", {0, 0}, {100, 0}, {-30, 40}, {0, 0}, 2500},
      {"beyond b", {0, 0}, {100, 0}, {130, 40}, {100, 0}, 2500},
      {"above the middle", {0, 0}, {100, 0}, {40, 30}, {40, 0}, 900},
      {"on the segment", {0, 0}, {100, 100}, {50, 50}, {50, 50}, 0},
      {"projection truncates", {0, 0}, {3, 1}, {1, 3}, {1, 0}, 9},
      {"zero length", {5, 5}, {5, 5}, {8, 9}, {5, 5}, 25},
      // The projection sum overflows 64 bits: it is positive all the same.
      {"far points", {0, 0}, {2000000000, 2000000000}, {2500000000, 2500000000},
       {2000000000, 2000000000}, 500000000000000000},
  };
  for (const Dist2Case& c : cases) {
    IntPoint q;
    EXPECT_EQ(Point2i::get_dist2(c.a, c.b, c.p, q), c.d2) << c.name;
    EXPECT_EQ(q, c.q) << c.name;
  }
}

}  // namespace
}  // namespace zrslicer
