/*
 * Checks the polygon helpers on shapes whose areas can be worked out by hand. The tests cover
 * boolean operations, splitting into separate parts, point location, simplification, filtering,
 * measuring and offsetting. Ring direction matters in nearly all of them: a counter-clockwise ring
 * has positive area and is solid, and a reversed one is a hole. Results are compared by area where
 * the point order is free, and point by point where order is part of the contract.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "PolygonFixtures.h"
#include "support/Polygon.h"

using ClipperLib::IntPoint;
using ClipperLib::Path;
using ClipperLib::Paths;
using fixtures::reversed;
using fixtures::square;
using support::Polygon;

// The squares overlap in a strip of 50 by 100, so each operation has a simple area. The same out
// serves several calls, which also shows that a result replaces the old contents.
TEST(Polygon, BooleanOperations)
{
    Paths a{square(0, 0, 100)};
    Paths b{square(50, 0, 100)};
    Paths out;
    Polygon::difference(a, b, out);
    EXPECT_DOUBLE_EQ(Polygon::area(out), 5000.0);
    Polygon::intersect(a, b, out);
    EXPECT_DOUBLE_EQ(Polygon::area(out), 5000.0);
    Polygon::union_(a, b, out);
    EXPECT_DOUBLE_EQ(Polygon::area(out), 15000.0);

    // The output may be an input.
    Paths c = a;
    Polygon::difference(c, b, c);
    EXPECT_DOUBLE_EQ(Polygon::area(c), 5000.0);

    // Even-odd: a ring drawn twice cancels itself in the subject.
    Paths twice{square(0, 0, 100), square(0, 0, 100)};
    // An empty clip leaves only the fill rule to act on the subject.
    Polygon::difference(twice, {}, out);
    EXPECT_TRUE(out.empty());
    // Non-zero: it stays.
    Polygon::union_(twice, out);
    EXPECT_DOUBLE_EQ(Polygon::area(out), 10000.0);
}

TEST(Polygon, NestedRingsUnionAndSplit)
{
    Path outer = square(0, 0, 1000);
    Path inner = square(250, 250, 500);

    // Both positive: the inner ring is swallowed.
    Paths out;
    Polygon::union_({outer, inner}, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_DOUBLE_EQ(ClipperLib::Area(out[0]), 1e6);
    std::vector<Paths> parts;
    // Split treats the rings as the union does, so a positive ring inside another one leaves no
    // trace.
    Polygon::split({outer, inner}, parts);
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0].size(), 1u);

    // The inner one reversed is a hole.
    parts.clear();
    Polygon::split({outer, reversed(inner)}, parts);
    ASSERT_EQ(parts.size(), 1u);
    ASSERT_EQ(parts[0].size(), 2u);
    // The outer ring comes first in a part and its holes after it.
    EXPECT_GT(ClipperLib::Area(parts[0][0]), 0.0);
    EXPECT_LT(ClipperLib::Area(parts[0][1]), 0.0);
}

TEST(Polygon, SplitPutsIslandBeforeItsContainer)
{
    // A square with a hole, an island in that hole and a separate square, which make three parts.
    Paths in{square(0, 0, 1000), reversed(square(100, 100, 800)), square(400, 400, 200), square(2000, 0, 100)};
    // An entry made beforehand shows whether split clears the list.
    std::vector<Paths> parts{{square(-500, -500, 10)}};
    Polygon::split(in, parts);
    // Appends to what was there.
    ASSERT_EQ(parts.size(), 4u);
    EXPECT_EQ(parts[0][0], square(-500, -500, 10));
    // Starts at 1 to leave out that earlier entry, so an index in areas is one less than in parts.
    std::vector<double> areas;
    for (size_t k = 1; k < parts.size(); ++k) areas.push_back(Polygon::area(parts[k]));
    // The island (inside the hole) comes right before the square holding it.
    auto island = std::find(areas.begin(), areas.end(), 40000.0);
    // The holder's area is net of its hole: 1000000 - 640000 = 360000.
    auto holder = std::find(areas.begin(), areas.end(), 1e6 - 640000.0);
    ASSERT_NE(island, areas.end());
    ASSERT_NE(holder, areas.end());
    EXPECT_EQ(holder - island, 1);
    EXPECT_EQ(parts[1 + (holder - areas.begin())].size(), 2u);
}

// A point on a ring counts as inside that ring. For the whole set this puts the outer boundary in
// the material but the hole's boundary in the hole.
TEST(Polygon, PointInPolygons)
{
    Paths plate{square(0, 0, 1000), reversed(square(250, 250, 500))};
    const struct {
        IntPoint p;
        bool ring;
        bool polygons;
    } cases[] = {
        {{100, 100}, true, true},     // in the material
        {{500, 500}, true, false},    // in the hole
        {{0, 500}, true, true},       // on the outer boundary
        {{250, 500}, true, false},    // on the hole's boundary
        {{1000, 1000}, true, true},   // outer corner
        {{1001, 500}, false, false},  // outside
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Polygon::isPointInPolygon(plate[0], c.p), c.ring) << c.p.X << "," << c.p.Y;
        EXPECT_EQ(Polygon::isPointInPolygons(plate, c.p), c.polygons) << c.p.X << "," << c.p.Y;
    }
    // An island inside the hole counts again.
    Paths withIsland = plate;
    // The centre now lies in three rings, the outer one, the hole and the island, and is in the
    // material again.
    withIsland.push_back(square(400, 400, 200));
    EXPECT_TRUE(Polygon::isPointInPolygons(withIsland, IntPoint(500, 500)));
    EXPECT_FALSE(Polygon::isPointInPolygons({}, IntPoint(0, 0)));
}

// One call of optimizePolygon: span, step and angle are passed in this order, and name is printed
// when the case fails.
struct SimplifyCase {
    const char* name;
    Path in;
    int span;
    int step;
    float angle;
    Path expected;
};

TEST(Polygon, OptimizePolygonTable)
{
    // Zero for span or step leaves the other rules to act alone. In the flat turn, the point
    // (5000, 1) makes an angle of about 179.98 degrees, above the limit of 179.9, so it goes.
    // Expected rings also fix the starting point: two points that collapse leave the second one.
    const SimplifyCase cases[] = {
        {"midpoint on an edge",
         {{0, 0}, {5000, 0}, {10000, 0}, {10000, 10000}, {0, 10000}},
         250, 50, 179.9f,
         {{0, 0}, {10000, 0}, {10000, 10000}, {0, 10000}}},
        {"midpoint on the closing edge",
         {{0, 0}, {5000, 0}, {10000, 0}, {10000, 10000}, {0, 10000}, {0, 5000}},
         250, 50, 179.9f,
         {{0, 0}, {10000, 0}, {10000, 10000}, {0, 10000}}},
        {"tiny triangle is emptied", {{0, 0}, {100, 0}, {0, 100}}, 250, 50, 179.9f, {}},
        {"angle rule keeps a repeated point",
         {{0, 0}, {1000, 0}, {1000, 0}, {1000, 1000}, {0, 1000}},
         0, 0, 179.9f,
         {{0, 0}, {1000, 0}, {1000, 0}, {1000, 1000}, {0, 1000}}},
        {"step rule drops a point next to the anchor",
         {{0, 0}, {20, 20}, {10000, 0}, {10000, 10000}, {0, 10000}},
         0, 50, 179.9f,
         {{0, 0}, {10000, 0}, {10000, 10000}, {0, 10000}}},
        {"flat turn under the angle limit",
         {{0, 0}, {5000, 1}, {10000, 0}, {10000, 10000}, {0, 10000}},
         0, 0, 179.9f,
         {{0, 0}, {10000, 0}, {10000, 10000}, {0, 10000}}},
        {"sharp square stays", square(0, 0, 10000), 250, 50, 179.9f, square(0, 0, 10000)},
        {"empty stays empty", {}, 250, 50, 179.9f, {}},
        {"one point is left alone", {{7, 7}}, 250, 50, 179.9f, {{7, 7}}},
        {"two points without budget stay", {{0, 0}, {1000, 0}}, 0, 0, 179.9f, {{0, 0}, {1000, 0}}},
        {"two points collapse into one", {{0, 0}, {1000, 0}}, 250, 50, 179.9f, {{1000, 0}}},
    };
    for (const SimplifyCase& c : cases) {
        // The ring is changed in place, so each case works on a copy.
        Path p = c.in;
        Polygon::optimizePolygon(p, c.span, c.step, c.angle);
        EXPECT_EQ(p, c.expected) << c.name;
    }
}

TEST(Polygon, OptimizePolygonsDropsShortPaths)
{
    // The tiny triangle is emptied and the single point is too short, so both paths go; the last
    // ring only loses its midpoint.
    Paths paths{{{0, 0}, {100, 0}, {0, 100}}, square(0, 0, 10000), {{3, 3}}, {{0, 0}, {5000, 0}, {10000, 0}, {10000, 10000}, {0, 10000}}};
    Polygon::optimizePolygons(paths, 250, 50, 179.9f);
    ASSERT_EQ(paths.size(), 2u);
    EXPECT_EQ(paths[0], square(0, 0, 10000));
    EXPECT_EQ(paths[1].size(), 4u);
}

TEST(Polygon, RemovalKeepsOrder)
{
    // Areas 100, -100, 99.5 and 400.
    Path a{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    Path b = reversed(a);
    Path c{{0, 0}, {199, 0}, {0, 1}};
    Path d = square(0, 0, 20);
    ASSERT_DOUBLE_EQ(ClipperLib::Area(c), 99.5);
    Paths paths{a, b, c, d};
    // The limit is compared with the size of the area, whatever its sign, and an area equal to it
    // stays. So 100 and -100 remain and 99.5 goes.
    Polygon::removeTinyPolygon(paths, 100);
    EXPECT_EQ(paths, (Paths{a, b, d}));

    Paths mixed{{{0, 0}}, a, {{0, 0}, {1, 1}}, d};
    // Paths with fewer than three points go, here those with one and two.
    Polygon::removeInvalidPath(mixed, 3);
    EXPECT_EQ(mixed, (Paths{a, d}));
}

TEST(Polygon, LengthAreaAndBoxes)
{
    Path tri{{0, 0}, {3, 0}, {3, 4}};
    // Closed, the sides are 3 + 4 + 5 = 12; open, the closing side of 5 is left out.
    EXPECT_DOUBLE_EQ(Polygon::length(tri, true), 12.0);
    EXPECT_DOUBLE_EQ(Polygon::length(tri, false), 7.0);
    EXPECT_DOUBLE_EQ(Polygon::length({{5, 5}}, true), 0.0);
    EXPECT_DOUBLE_EQ(Polygon::length({}, false), 0.0);
    // A closed path of two points is counted there and back.
    EXPECT_DOUBLE_EQ(Polygon::length({{0, 0}, {0, 10}}, true), 20.0);

    // The hole is subtracted: 10000 - 100.
    EXPECT_DOUBLE_EQ(Polygon::area({square(0, 0, 100), reversed(square(10, 10, 10))}), 9900.0);

    EXPECT_TRUE(Polygon::aabb(Path{}).isEmpty());
    EXPECT_TRUE(Polygon::aabb(Paths{}).isEmpty());
    // The box spans both paths: the square gives the least x, -5, and the triangle the other three
    // limits.
    support::AABB2i box = Polygon::aabb(Paths{tri, square(-5, 1, 2)});
    EXPECT_EQ(box.min, IntPoint(-5, 0));
    EXPECT_EQ(box.max, IntPoint(3, 4));
}

TEST(Polygon, Offsets)
{
    Paths sq{square(0, 0, 1000)};
    Paths out;
    Polygon::offset(sq, 100, out);
    ASSERT_EQ(out.size(), 1u);
    // Miter corners keep the square a square.
    EXPECT_DOUBLE_EQ(Polygon::area(out), 1200.0 * 1200.0);
    Polygon::offset(sq, -100, out);
    EXPECT_DOUBLE_EQ(Polygon::area(out), 800.0 * 800.0);

    Polygon::offsetRound(sq, 100, 5, out);
    double a = Polygon::area(out);
    // The square, four strips along its sides and four quarter circles at its corners, about
    // 1431416. Arcs are drawn as chords inside the true circle, so the result must fall below
    // this, but by less than one percent.
    double exact = 1000.0 * 1000.0 + 4 * 1000.0 * 100.0 + M_PI * 100.0 * 100.0;
    EXPECT_LT(a, exact);
    EXPECT_GT(a, exact - 0.01 * exact);

    // An open line grows into a rectangle with square ends.
    Polygon::offset(Path{{0, 0}, {1000, 0}}, false, 50, out);
    // The line grows by 50 at both ends and to both sides, giving 1100 by 100.
    EXPECT_DOUBLE_EQ(Polygon::area(out), 1100.0 * 100.0);
    // A closed line becomes a ring with a hole.
    Polygon::offset(square(0, 0, 1000), true, 50, out);
    // Growing by 50 to both sides of the outline leaves an outer square of 1100 and a hole of 900.
    EXPECT_DOUBLE_EQ(Polygon::area(out), 1100.0 * 1100.0 - 900.0 * 900.0);
}

TEST(Polygon, OpeningRemovesNarrowFeatures)
{
    // A 10 mm square with a 0.02 mm wide, 5 mm long spike.
    Paths in{{{0, 0}, {100000, 0}, {100000, 50000}, {150000, 50000}, {150000, 50200}, {100000, 50200},
              {100000, 100000}, {0, 100000}}};
    Paths out;
    // The spike is 200 units wide, so moving its sides in by 500 removes it, and growing back by
    // 500 restores only the square.
    Polygon::offset2AndOptimize(in, 500, out, 250, 50);
    ASSERT_EQ(out.size(), 1u);
    support::AABB2i box = Polygon::aabb(out);
    EXPECT_EQ(box.min, IntPoint(0, 0));
    EXPECT_EQ(box.max, IntPoint(100000, 100000));
    // The two points where the spike met the right side must be gone too, leaving just the
    // corners.
    EXPECT_EQ(out[0].size(), 4u);
}
