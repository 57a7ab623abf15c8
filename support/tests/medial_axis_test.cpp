#include <gtest/gtest.h>

#include <cmath>

#include "MedialAxis.h"
#include "PolygonFixtures.h"
#include "support/BoostGeo.h"
#include "support/Polygon.h"

using namespace support;
using ClipperLib::IntPoint;

namespace {

constexpr ClipperLib::cInt kMM = 10000;

Path rect(ClipperLib::cInt x0, ClipperLib::cInt y0, ClipperLib::cInt w, ClipperLib::cInt h)
{
    return {{x0, y0}, {x0 + w, y0}, {x0 + w, y0 + h}, {x0, y0 + h}};
}

double totalLength(const Paths& paths)
{
    double sum = 0.0;
    for (const Path& p : paths) sum += Polygon::length(p, false);
    return sum;
}

double distToPaths(const Paths& paths, const IntPoint& p)
{
    double best = 1e300;
    for (const Path& path : paths)
        for (size_t i = 0; i + 1 < path.size(); ++i) {
            const double ax = double(path[i].X), ay = double(path[i].Y);
            const double bx = double(path[i + 1].X), by = double(path[i + 1].Y);
            const double dx = bx - ax, dy = by - ay;
            const double l2 = dx * dx + dy * dy;
            double t = l2 > 0 ? ((double(p.X) - ax) * dx + (double(p.Y) - ay) * dy) / l2 : 0.0;
            t = std::max(0.0, std::min(1.0, t));
            best = std::min(best, std::hypot(ax + t * dx - double(p.X), ay + t * dy - double(p.Y)));
        }
    return best;
}

} // namespace

TEST(MedialAxisTest, LongRectangleGivesOneMiddleLineBetweenShortSides)
{
    MedialAxis axis;
    Paths out;
    axis.construct({rect(0, 0, 20 * kMM, 2 * kMM)}, int(kMM), out);
    ASSERT_EQ(out.size(), 1u);
    ASSERT_GE(out[0].size(), 2u);
    for (const IntPoint& p : out[0]) EXPECT_NEAR(double(p.Y), double(kMM), 1.0);
    const IntPoint a = out[0].front(), b = out[0].back();
    EXPECT_NEAR(double(std::min(a.X, b.X)), 0.0, 1.0);
    EXPECT_NEAR(double(std::max(a.X, b.X)), double(20 * kMM), 1.0);
}

TEST(MedialAxisTest, EquilateralTriangleGivesOneMedian)
{
    const double side = 10.0 * kMM;
    const Path tri{{0, 0}, {ClipperLib::cInt(side), 0}, {ClipperLib::cInt(side / 2), ClipperLib::cInt(side * std::sqrt(3.0) / 2)}};
    MedialAxis axis;
    Paths out;
    axis.construct({tri}, int(kMM), out);
    ASSERT_EQ(out.size(), 1u);
    const Path& line = out[0];
    ASSERT_EQ(line.size(), 3u);
    // From a side's midpoint through the centre to the opposite corner.
    const IntPoint centre(ClipperLib::cInt(side / 2), ClipperLib::cInt(side * std::sqrt(3.0) / 6));
    EXPECT_LE(std::hypot(double(line[1].X - centre.X), double(line[1].Y - centre.Y)), 2.0);
    const double total = Polygon::length(line, false);
    EXPECT_NEAR(total, side * std::sqrt(3.0) / 2, 3.0);
    bool endsOnCorner = false;
    for (const IntPoint& c : tri)
        for (const IntPoint& e : {line.front(), line.back()})
            if (std::hypot(double(c.X - e.X), double(c.Y - e.Y)) < 2.0) endsOnCorner = true;
    EXPECT_TRUE(endsOnCorner);
}

TEST(MedialAxisTest, ShortBumpBranchIsPrunedLongOneKept)
{
    // A 0.2 x 0.2 mm bump on the long side of a 20 x 1 mm strip: its branch
    // runs from the middle line (0.5 mm) to the bump's top, about 0.7 mm. (On a
    // strip 2 mm across any bump's branch is over 1 mm long.)
    constexpr ClipperLib::cInt kH = kMM;
    const Path bumped{{0, 0},           {20 * kMM, 0},           {20 * kMM, kH},       {10 * kMM + 1000, kH},
                      {10 * kMM + 1000, kH + 2000}, {10 * kMM - 1000, kH + 2000}, {10 * kMM - 1000, kH},
                      {0, kH}};
    MedialAxis axis;
    Paths out;
    axis.construct({bumped}, int(kMM), out);
    ASSERT_EQ(out.size(), 1u);
    for (const IntPoint& p : out[0]) EXPECT_LT(double(p.Y), 0.6 * kMM);

    // Width 0: nothing is short enough to go, the bump keeps its branches.
    Paths unpruned;
    axis.construct({bumped}, 0, unpruned);
    EXPECT_GT(unpruned.size(), 1u);
    // Width 0.5 mm: the 0.7 mm branch is long enough to stay.
    Paths kept;
    axis.construct({bumped}, int(kMM / 2), kept);
    EXPECT_GT(kept.size(), 1u);
}

TEST(MedialAxisTest, SquareRingFollowsTheWholeCycle)
{
    Paths ring{rect(0, 0, 10 * kMM, 10 * kMM), fixtures::reversed(rect(2 * kMM, 2 * kMM, 6 * kMM, 6 * kMM))};
    MedialAxis axis;
    Paths out;
    axis.construct(ring, 2 * int(kMM), out);
    ASSERT_FALSE(out.empty());
    // The cycle runs 1 mm from both rings along the sides; at each corner it
    // passes between the outer corner's bisector and the hole's corner point,
    // meeting the bisector at t = 2*sqrt(2)/(1+sqrt(2)) mm from the outer
    // sides, and the output joins those vertices by chords. The corner
    // branches (1.66 mm) are shorter than the width and go.
    const double t = 2.0 * std::sqrt(2.0) / (1.0 + std::sqrt(2.0));
    const double cycle = 4.0 * 6.0 + 8.0 * std::hypot(2.0 - t, t - 1.0);
    EXPECT_NEAR(totalLength(out), cycle * kMM, 10.0);
    // The cut vertex shows at both ends: the output closes on itself.
    ASSERT_EQ(out.size(), 1u);
    EXPECT_LT(std::hypot(double(out[0].front().X - out[0].back().X), double(out[0].front().Y - out[0].back().Y)), 2.0);
    for (const IntPoint& mid : {IntPoint(5 * kMM, kMM), IntPoint(9 * kMM, 5 * kMM), IntPoint(5 * kMM, 9 * kMM),
                                IntPoint(kMM, 5 * kMM)})
        EXPECT_LT(distToPaths(out, mid), 2.0) << mid.X << "," << mid.Y;
}

TEST(MedialAxisTest, EmptyOrDegeneratePartGivesNothing)
{
    MedialAxis axis;
    Paths out{{{1, 1}}};
    axis.construct({}, int(kMM), out);
    EXPECT_TRUE(out.empty());
    axis.construct({Path{}}, int(kMM), out);
    EXPECT_TRUE(out.empty());
    // Repeated points are skipped rather than handed on as zero-length segments.
    axis.construct({{{0, 0}, {0, 0}, {20 * kMM, 0}, {20 * kMM, 2 * kMM}, {0, 2 * kMM}}}, int(kMM), out);
    EXPECT_EQ(out.size(), 1u);
}
