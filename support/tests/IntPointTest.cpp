/*
 * Pins the integer arithmetic that support geometry rests on: scaling, adding and ordering points,
 * converting millimetres to units, and growing a box. One millimetre is 10000 units. Scaling and
 * conversion round differently, truncation in one and nearest in the other, and the tables hold
 * values that tell the two apart.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "support/AABB2i.h"
#include "support/IntPoint.h"

using ClipperLib::IntPoint;
using namespace support;

// One scaling by op, either '*' or '/', with the result it must give.
struct ScaleCase {
    IntPoint p;
    char op;
    double d;
    IntPoint expected;
};

// Both signs appear in most rows because flooring would differ only below zero: -7 / 2 must give
// -3, not -4.
TEST(IntPoint, ScalingTruncatesTowardZero)
{
    const ScaleCase cases[] = {
        {{7, -7}, '/', 2.0, {3, -3}},
        {{7, -7}, '*', 0.5, {3, -3}},
        {{3, -3}, '*', 1.5, {4, -4}},
        {{-1, 1}, '*', 0.99, {0, 0}},
        {{10, -10}, '/', 3.0, {3, -3}},
        {{10000, 20000}, '*', -0.25, {-2500, -5000}},
    };
    for (const ScaleCase& c : cases) {
        IntPoint r = c.op == '*' ? c.p * c.d : c.p / c.d;
        EXPECT_EQ(r, c.expected) << c.p.X << "," << c.p.Y << " " << c.op << " " << c.d;
        IntPoint inPlace = c.p;
        IntPoint& ref = c.op == '*' ? (inPlace *= c.d) : (inPlace /= c.d);
        // The compound operators must return the point itself, not a copy.
        EXPECT_EQ(&ref, &inPlace);
        EXPECT_EQ(inPlace, c.expected);
    }
}

TEST(IntPoint, ArithmeticAndOrder)
{
    IntPoint a(5, -2), b(-3, 9);
    EXPECT_EQ(a + b, IntPoint(2, 7));
    EXPECT_EQ(a - b, IntPoint(8, -11));
    EXPECT_EQ(-a, IntPoint(-5, 2));
    IntPoint c = a;
    c += b;
    EXPECT_EQ(c, IntPoint(2, 7));
    c -= b;
    EXPECT_EQ(c, a);

    // Overflow wraps instead of being undefined.
    IntPoint big(std::numeric_limits<int64_t>::max(), 0);
    EXPECT_EQ((big + IntPoint(1, 0)).X, std::numeric_limits<int64_t>::min());

    // X decides first and Y only breaks ties; equal points are not less, as sorted containers
    // require.
    EXPECT_TRUE(IntPoint(1, 9) < IntPoint(2, 0));
    EXPECT_TRUE(IntPoint(1, 0) < IntPoint(1, 1));
    EXPECT_FALSE(IntPoint(1, 1) < IntPoint(1, 1));
    EXPECT_FALSE(IntPoint(2, 0) < IntPoint(1, 9));
}

// 0.00005 mm is half a unit and goes to 1, while 0.000149 mm is 1.49 units and also gives 1.
TEST(IntPoint, MillimetresRoundHalvesAwayFromZero)
{
    const struct {
        double mm;
        int64_t units;
    } cases[] = {
        {0.0, 0},         {1.0, 10000},       {-1.0, -10000},     {0.00005, 1},  {-0.00005, -1},
        {0.00004, 0},     {0.000149, 1},      {12.34567, 123457}, {0.1f, 1000},  {-2.5, -25000},
    };
    for (const auto& c : cases) EXPECT_EQ(mmToUnits(c.mm), c.units) << c.mm;
    EXPECT_EQ(mmToIntPoint(1.5, -0.25), IntPoint(15000, -2500));
    EXPECT_DOUBLE_EQ(unitsToMM(-25000), -2.5);
}

// An empty box has min at the largest value and max at the smallest, so the first merge sets both
// to that point.
TEST(AABB2i, EmptyUntilMerged)
{
    AABB2i box;
    EXPECT_TRUE(box.isEmpty());
    EXPECT_EQ(box.min, IntPoint(std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::max()));
    EXPECT_EQ(box.max, IntPoint(std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::min()));
    box.merge(IntPoint(3, -4));
    EXPECT_EQ(box.min, IntPoint(3, -4));
    EXPECT_EQ(box.max, IntPoint(3, -4));
    box.merge(IntPoint(-1, 10));
    EXPECT_EQ(box, AABB2i(IntPoint(-1, -4), IntPoint(3, 10)));
    EXPECT_TRUE(box.contains(IntPoint(3, 10)));
    EXPECT_FALSE(box.contains(IntPoint(4, 10)));

    AABB2i empty;
    // Expanding an empty box must leave it empty; plain arithmetic on those extreme limits would
    // overflow.
    empty.expand(5);
    EXPECT_TRUE(empty.isEmpty());
    box.expand(1);
    EXPECT_EQ(box, AABB2i(IntPoint(-2, -5), IntPoint(4, 11)));
}
