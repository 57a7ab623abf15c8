/*
 * Checks how support points are laid out on overhangs, in integer units of 10000 to the
 * millimetre. Small hand-made paths and rectangles go either straight into one layout step (points
 * along a path, rings in wide areas, rows on thin rims, the spacing estimate, the sort) or through
 * addPoints, which combines such steps. Results come back as one SupportPath per point plus a
 * count, and the tests compare both with positions worked out by hand. Layout objects that place
 * or sort points get their spacing through initVals first, and the tests hold a layout's state
 * only within themselves.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "SupportAddPointOverhang.h"
#include "SupportAddPointPath.h"
#include "support/Polygon.h"

using namespace support;
using ClipperLib::IntPoint;

namespace {

constexpr ClipperLib::cInt kMM = 10000;
// The default space of layoutParam, 3.6 mm, in these units. The two must change together, since
// expected counts and positions are written as multiples of kSpacing.
constexpr int kSpacing = 36000;

SupportParam layoutParam(float space = 3.6f)
{
    SupportParam p;
    p.space = space;
    p.layerHeight = 0.1f;
    return p;
}

// Takes a corner and a size, not two corners, and runs counter-clockwise without repeating the
// first point.
Path rect(ClipperLib::cInt x0, ClipperLib::cInt y0, ClipperLib::cInt w, ClipperLib::cInt h)
{
    return {{x0, y0}, {x0 + w, y0}, {x0 + w, y0 + h}, {x0, y0 + h}};
}

double dist(const IntPoint& a, const IntPoint& b) { return std::hypot(double(a.X - b.X), double(a.Y - b.Y)); }

} // namespace

TEST(PointLayoutTest, PointsAreCentredAlongAPath)
{
    struct Case {
        Path path;
        int spacing;
        std::vector<IntPoint> expected;
    };
    // The count is the length over the spacing and the first point sits half a step in: 100000 /
    // 25000 gives 4 points from 12500 on. The 18000 path still gets one point, at 9000.
    const std::vector<Case> cases{
        {{{0, 0}, {10 * kMM, 0}}, 25000, {{12500, 0}, {37500, 0}, {62500, 0}, {87500, 0}}},
        // Shorter than one spacing: one point at its middle.
        {{{0, 0}, {18000, 0}}, kSpacing, {{9000, 0}}},
        // Around a corner.
        {{{0, 0}, {2 * kMM, 0}, {2 * kMM, 2 * kMM}}, 2 * int(kMM), {{kMM, 0}, {2 * kMM, kMM}}},
        // A closed square ring starts half a step after its first vertex.
        {{{0, 0}, {4 * kMM, 0}, {4 * kMM, 4 * kMM}, {0, 4 * kMM}, {0, 0}},
         4 * int(kMM),
         {{2 * kMM, 0}, {4 * kMM, 2 * kMM}, {2 * kMM, 4 * kMM}, {0, 2 * kMM}}},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        std::vector<SupportPath> out;
        const int n = SupportAddPointPath::addPathPoints(cases[i].path, cases[i].spacing, 50, out);
        // The sizes must match before the loop below indexes expected by j, so a mismatch ends the
        // test here.
        ASSERT_EQ(n, int(cases[i].expected.size())) << i;
        ASSERT_EQ(out.size(), cases[i].expected.size()) << i;
        for (size_t j = 0; j < out.size(); ++j) {
            ASSERT_EQ(out[j].points.size(), 1u);
            EXPECT_LE(dist(out[j].points[0].point, cases[i].expected[j]), 2.0) << i << ":" << j;
            EXPECT_EQ(out[j].id, -1);
        }
    }
}

TEST(PointLayoutTest, NoSpacingPlacesNothingAndEnds)
{
    std::vector<SupportPath> out;
    EXPECT_EQ(SupportAddPointPath::addPathPoints({{0, 0}, {kMM, 0}}, 0, 50, out), 0);
    EXPECT_EQ(SupportAddPointPath::addPathPoints({{0, 0}, {kMM, 0}}, -5, 50, out), 0);
    SupportAddPointOverhang layout;
    // A space of 0 has to stop both the area and the rim branch, even though 5 points are asked
    // for. The same out serves the three calls, so the last check covers them together.
    layout.initVals(layoutParam(0.0f), 250, 50);
    std::vector<part_overhang_t> overhangs(1);
    overhangs[0].polys = {rect(0, 0, 10 * kMM, 10 * kMM)};
    overhangs.push_back({});
    overhangs[1].paths = {{{0, 0}, {10 * kMM, 0}}};
    Paths layoutPaths;
    EXPECT_EQ(layout.addPoints(overhangs, 5, layoutPaths, out), 0);
    EXPECT_TRUE(out.empty());
}

TEST(PointLayoutTest, SquareOfThreeSpacingsIsPeeledThenServedAlongItsAxis)
{
    SupportAddPointOverhang layout;
    layout.initVals(layoutParam(), 250, 50);
    std::vector<part_overhang_t> overhangs(1);
    overhangs[0].polys = {rect(0, 0, 3 * kSpacing, 3 * kSpacing)};
    Paths layoutPaths;
    std::vector<SupportPath> out;
    const int n = layout.addPoints(overhangs, 0, layoutPaths, out);
    // Guards the fixed index range of the first loop. The ring is a square of side 2 * 36000, so
    // its length 288000 holds exactly 8 points.
    ASSERT_GT(n, 8);
    ASSERT_EQ(size_t(n), out.size());
    // First pass: 8 points on the ring half a spacing inside the border.
    for (int i = 0; i < 8; ++i) {
        const IntPoint& p = out[size_t(i)].points[0].point;
        const ClipperLib::cInt inset = std::min(std::min(p.X, 3 * kSpacing - p.X), std::min(p.Y, 3 * kSpacing - p.Y));
        EXPECT_NEAR(double(inset), kSpacing / 2.0, 300.0) << i;
    }
    // Then the remaining square of one spacing along its medial axis.
    for (size_t i = 8; i < out.size(); ++i) {
        const IntPoint& p = out[i].points[0].point;
        // The remaining square has a half diagonal of about 0.71 spacings, within the limit of
        // 0.8. Points of the outer ring lie at least one spacing from the centre and would fail.
        EXPECT_LE(dist(p, IntPoint(3 * kSpacing / 2, 3 * kSpacing / 2)), 0.8 * kSpacing) << i;
    }
    for (const SupportPath& p : out) EXPECT_FLOAT_EQ(p.normal.z, -1.0f);
    EXPECT_GE(layoutPaths.size(), 2u);
}

TEST(PointLayoutTest, MediumStripGetsOneRingAtWiderSpacing)
{
    SupportAddPointPoly poly;
    poly.initVals(layoutParam(), 250, 50);
    part_overhang_t strip;
    strip.polys = {rect(0, 0, 10 * kSpacing, int(1.2 * kSpacing))};
    support_add_info_t info;
    std::vector<SupportPath> out;
    const int n = poly.addWidePolysPoints(strip, info, out);
    ASSERT_EQ(info.widePaths.size(), 1u);
    EXPECT_EQ(info.widePaths[0].front(), info.widePaths[0].back());
    const double ring = Polygon::length(info.widePaths[0], false);
    // The ring runs 0.35 spacings inside the border: 10 - 0.7 = 9.3 long and 1.2 - 0.7 = 0.5 wide,
    // about 19.6 spacings around.
    EXPECT_NEAR(ring, 2.0 * (9.3 + 0.5) * kSpacing, 0.02 * kSpacing * 20);
    // A step of 1.1 spacings is 39600, so a ring of 705600 gives 17.8, rounded to 18 points; the
    // plain spacing would give 20.
    EXPECT_EQ(n, int(std::lround(ring / int(kSpacing * 1.1))));
    EXPECT_EQ(info.widePointCount, n);
}

TEST(PointLayoutTest, ParallelRimCloseBySharesTheFirstRow)
{
    SupportAddPointPoly poly;
    poly.initVals(layoutParam(), 250, 50);
    const Paths rims{{{0, 0}, {10 * kSpacing, 0}}, {{0, kSpacing / 2}, {10 * kSpacing, kSpacing / 2}}};
    support_add_info_t info;
    std::vector<SupportPath> out;
    // Each row alone would hold 10 points. The second lies only half a spacing away, so the first
    // in input order serves both and every point has Y 0.
    EXPECT_EQ(poly.addThinPolysPoints(rims, info, out, 1.0f), 10);
    EXPECT_EQ(info.thinPointCount, 10);
    EXPECT_EQ(info.thinPaths.size(), 1u);
    for (const SupportPath& p : out) EXPECT_EQ(p.points[0].point.Y, 0);

    // Farther apart than the band, both rows are kept.
    const Paths apart{rims[0], {{0, kSpacing}, {10 * kSpacing, kSpacing}}};
    support_add_info_t info2;
    std::vector<SupportPath> out2;
    EXPECT_EQ(poly.addThinPolysPoints(apart, info2, out2, 1.0f), 20);
}

TEST(PointLayoutTest, SpaceRatioMovesTowardTheRequiredCount)
{
    SupportAddPointPoly poly;
    support_add_info_t info;
    // The bounds carry over from call to call, so the three estimates depend on their order. An
    // upper of 0 stands for no upper bound found yet.
    float lower = 1.0f, upper = 0.0f;
    info.thinPointCount = 20;
    EXPECT_FLOAT_EQ(poly.estimateSpaceRatio(info, lower, upper, 10, 1.0f), 2.0f);
    EXPECT_FLOAT_EQ(lower, 1.0f);
    info.thinPointCount = 9;
    // 9 points are too few at ratio 2, so the next try is halfway between the bounds: (1 + 2) / 2
    // = 1.5. A count that matches leaves the ratio as it is.
    EXPECT_FLOAT_EQ(poly.estimateSpaceRatio(info, lower, upper, 10, 2.0f), 1.5f);
    info.thinPointCount = 10;
    EXPECT_FLOAT_EQ(poly.estimateSpaceRatio(info, lower, upper, 10, 1.5f), 1.5f);
}

TEST(PointLayoutTest, RimPointsAreThinnedTowardTheRequiredCount)
{
    SupportAddPointOverhang layout;
    layout.initVals(layoutParam(), 250, 50);
    std::vector<part_overhang_t> overhangs(1);
    overhangs[0].paths = {{{0, 0}, {20 * kSpacing, 0}}};
    Paths layoutPaths;
    std::vector<SupportPath> out;
    // 20 points at the plain spacing; 10 wanted.
    const int n = layout.addPoints(overhangs, 10, layoutPaths, out);
    EXPECT_EQ(n, 10);
    EXPECT_EQ(out.size(), 10u);
    // A part with no area gets no rim points when it needs none.
    std::vector<SupportPath> none;
    EXPECT_EQ(layout.addPoints(overhangs, 0, layoutPaths, none), 0);
}

TEST(PointLayoutTest, SuccessiveSortsAlternateDirection)
{
    SupportAddPointOverhang layout;
    layout.initVals(layoutParam(), 250, 50);
    const Paths paths{{{0, 0}, {kMM, 0}}, {{10 * kMM, 0}, {11 * kMM, 0}}, {{5 * kMM, 0}, {6 * kMM, 0}}};
    Paths sorted;
    // The direction is kept in the layout object, so both calls must use the same one: the first
    // sorts from high X to low, the second back again.
    layout.sortByCentorid(paths, sorted);
    ASSERT_EQ(sorted.size(), 3u);
    EXPECT_EQ(sorted[0][0].X, 10 * kMM);
    EXPECT_EQ(sorted[2][0].X, 0);
    layout.sortByCentorid(paths, sorted);
    EXPECT_EQ(sorted[0][0].X, 0);
    EXPECT_EQ(sorted[2][0].X, 10 * kMM);
}

TEST(PointLayoutTest, LargeAreaLimitsAreCarriedInSixtyFourBits)
{
    // 5 mm spacing squared is beyond the int range; a 4 mm square is below it.
    Paths paths{rect(0, 0, 4 * kMM, 4 * kMM)};
    // The cast on the first factor makes the product 64-bit. Cut to 32 bits, 2500000000 would
    // become -1794967296, and the square of 1600000000 would be kept.
    Polygon::removeTinyPolygon(paths, int64_t(50000) * 50000);
    EXPECT_TRUE(paths.empty());

    SupportAddPointPoly poly;
    poly.initVals(layoutParam(5.0f), 250, 50);
    Paths wide, medium, thin;
    poly.splitThinPolys({rect(0, 0, 20 * kMM, 20 * kMM)}, poly.spacing, wide, medium, thin);
    EXPECT_FALSE(wide.empty());
}
