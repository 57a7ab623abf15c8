/*
 * Checks the distance, containment, line-clipping and centroid helpers of BoostGeo on small
 * integer shapes whose answers can be worked out by hand. Each test builds its own paths, so the
 * tests share no state and can run in any order. Empty input is pinned down as well: some calls
 * throw a Boost.Geometry exception, while clipping against no polygons passes the lines through.
 */
#include <gtest/gtest.h>

#include <boost/geometry/algorithms/centroid.hpp>
#include <boost/geometry/core/exception.hpp>

#include "PolygonFixtures.h"
#include "support/BoostGeo.h"
#include "support/Polygon.h"

using ClipperLib::IntPoint;
using ClipperLib::Path;
using ClipperLib::Paths;
using fixtures::reversed;
using fixtures::square;
using support::BoostGeo;

TEST(BoostGeo, RingPointDistance)
{
    Path sq = square(0, 0, 100);
    const struct {
        IntPoint p;
        double d;
    } cases[] = {
        {{50, 50}, 0.0},    // inside
        {{50, 105}, 5.0},   // outside the middle of the top side
        {{-5, 50}, 5.0},    // outside the closing edge
        {{100, 30}, 0.0},   // on the boundary
        {{103, 104}, 5.0},  // off a corner
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(BoostGeo::getRingPointDist(sq, c.p), c.d) << c.p.X << "," << c.p.Y;
    // Clockwise rings measure the same.
    EXPECT_DOUBLE_EQ(BoostGeo::getRingPointDist(reversed(sq), IntPoint(50, 50)), 0.0);
    EXPECT_DOUBLE_EQ(BoostGeo::getRingPointDist(reversed(sq), IntPoint(50, 105)), 5.0);
    // Fewer than three points: just the distance to the edges.
    EXPECT_DOUBLE_EQ(BoostGeo::getRingPointDist(Path{{0, 0}, {10, 0}}, IntPoint(5, 0)), 0.0);
    EXPECT_DOUBLE_EQ(BoostGeo::getRingPointDist(Path{{0, 0}}, IntPoint(3, 4)), 5.0);
    EXPECT_THROW(BoostGeo::getRingPointDist(Path{}, IntPoint(0, 0)), boost::geometry::empty_input_exception);
}

TEST(BoostGeo, CoveredByRing)
{
    Path outer = square(0, 0, 100);
    EXPECT_TRUE(BoostGeo::isCoveredByRing(square(10, 10, 10), outer));
    // Touching boundaries still count as covered, so a ring covers itself.
    EXPECT_TRUE(BoostGeo::isCoveredByRing(outer, outer));
    EXPECT_TRUE(BoostGeo::isCoveredByRing(square(0, 0, 50), outer));
    // This square reaches from 90 to 110, so a partial overlap is not enough.
    EXPECT_FALSE(BoostGeo::isCoveredByRing(square(90, 90, 20), outer));
    EXPECT_FALSE(BoostGeo::isCoveredByRing(outer, square(10, 10, 10)));
    EXPECT_FALSE(BoostGeo::isCoveredByRing(square(200, 0, 10), outer));
    // Orientation of either ring does not matter.
    EXPECT_TRUE(BoostGeo::isCoveredByRing(reversed(square(10, 10, 10)), reversed(outer)));
    EXPECT_FALSE(BoostGeo::isCoveredByRing(reversed(outer), reversed(square(10, 10, 10))));
}

TEST(BoostGeo, PolygonDistance)
{
    Paths a{square(0, 0, 100)};
    EXPECT_DOUBLE_EQ(BoostGeo::getPolysPolysDist(a, {square(130, 0, 10)}), 30.0);
    EXPECT_DOUBLE_EQ(BoostGeo::getPolysPolysDist(a, {square(100, 0, 10)}), 0.0);
    EXPECT_DOUBLE_EQ(BoostGeo::getPolysPolysDist(a, {square(50, 50, 100)}), 0.0);
    // Inside a hole: measured to the hole's boundary.
    Paths plate{square(0, 0, 1000), reversed(square(100, 100, 800))};
    // The hole spans 100 to 900 and the square 400 to 500, so the nearest hole sides are 400 - 100
    // = 300 away and the others 900 - 500 = 400.
    EXPECT_DOUBLE_EQ(BoostGeo::getPolysPolysDist(plate, {square(400, 400, 100)}), 300.0);
    EXPECT_THROW(BoostGeo::getPolysPolysDist(a, {}), boost::geometry::empty_input_exception);
}

TEST(BoostGeo, LinestringDifference)
{
    Paths poly{square(0, 0, 100)};
    Path line{{-50, 50}, {150, 50}};
    // The path already in the output must survive, because this call appends: one old path plus
    // the pieces from -50 to 0 and from 100 to 150 make three. The sum therefore starts at index
    // 1.
    Paths out{{{1, 1}, {2, 2}}};
    BoostGeo::diffLinestrPolys(line, poly, out);
    ASSERT_EQ(out.size(), 3u);
    double total = 0.0;
    for (size_t k = 1; k < out.size(); ++k) total += support::Polygon::length(out[k], false);
    EXPECT_DOUBLE_EQ(total, 100.0);

    out.clear();
    BoostGeo::diffLinestrPolys(line, {}, out);
    EXPECT_EQ(out, Paths{line});

    // Several lines; the output may be the input list.
    Paths lines{line, {{10, 10}, {20, 20}}, {{-10, 200}, {10, 200}}};
    // The first line leaves two pieces of 50, the diagonal inside the square vanishes and the line
    // at y 200 keeps its 20, giving three paths and 120 in total.
    BoostGeo::diffLinestrsPolys(lines, poly, lines);
    ASSERT_EQ(lines.size(), 3u);
    total = 0.0;
    for (const Path& p : lines) total += support::Polygon::length(p, false);
    EXPECT_DOUBLE_EQ(total, 120.0);

    Paths copy;
    BoostGeo::diffLinestrsPolys(lines, {}, copy);
    EXPECT_EQ(copy, lines);
    // Appending here would double the list, so equality also shows that the output is replaced.
    BoostGeo::diffLinestrsPolys(copy, {}, copy);
    EXPECT_EQ(copy, lines);
}

TEST(BoostGeo, LinestringCentroid)
{
    EXPECT_EQ(BoostGeo::getLinestrCentroid({{0, 0}, {100, 0}}), IntPoint(50, 0));
    // Length-weighted: the long arm pulls harder.
    EXPECT_EQ(BoostGeo::getLinestrCentroid({{0, 0}, {300, 0}, {300, 100}}), IntPoint(187, 12));
    // Truncating division toward zero.
    EXPECT_EQ(BoostGeo::getLinestrCentroid({{0, 0}, {-3, 0}}), IntPoint(-1, 0));
    EXPECT_EQ(BoostGeo::getLinestrCentroid({{7, 8}}), IntPoint(7, 8));
    // Two equal points have zero total length and give the origin, unlike the single point above,
    // which is returned itself.
    EXPECT_EQ(BoostGeo::getLinestrCentroid({{7, 8}, {7, 8}}), IntPoint(0, 0));
    EXPECT_THROW(BoostGeo::getLinestrCentroid({}), boost::geometry::centroid_exception);
}
