/*
 * Pins the rounding and limit cases of the small arithmetic helpers behind layers, tips, paths and
 * progress, mostly with values where rounding up, down or toward zero would give different
 * results.
 */
#include <gtest/gtest.h>

#include <vector>

#include "SupportUtils.h"

using ClipperLib::IntPoint;
using support::SupportUtils;

TEST(SupportUtils, MillimetresToLayers)
{
    // Rounds to the nearest layer, halves upward: 0.25 / 0.1 = 2.5 gives 3, while 0.24 / 0.1 = 2.4
    // gives 2.
    const struct {
        float mm;
        float layer;
        int layers;
    } cases[] = {
        {0.25f, 0.1f, 3}, {0.24f, 0.1f, 2}, {0.0f, 0.1f, 0}, {0.05f, 0.1f, 1},
        {0.04f, 0.1f, 0}, {1.0f, 0.1f, 10}, {0.4f, 0.05f, 8}, {2.0f, 0.2f, 10},
    };
    for (const auto& c : cases) EXPECT_EQ(SupportUtils::mmToLayerCount(c.mm, c.layer), c.layers) << c.mm;
}

TEST(SupportUtils, TipLength)
{
    support::SupportStructureParam p;
    // Half the width difference over the tangent: (2.0 - 0.6) / 2 = 0.7, and 0.7 / tan 20° =
    // 1.9232.
    EXPECT_NEAR(SupportUtils::calcTipLength(p), 1.9232f, 1e-4f);
    p.tipAngle = 0.0f;
    EXPECT_EQ(SupportUtils::calcTipLength(p), 0.0f);
    p.tipAngle = 0.05f;  // tangent below 0.001
    EXPECT_EQ(SupportUtils::calcTipLength(p), 0.0f);
    p = support::SupportStructureParam();
    p.tipSize = 2.4f;
    // A tip wider than the post gives a negative length, -0.2 / tan 20°, which is not clamped to
    // 0.
    EXPECT_LT(SupportUtils::calcTipLength(p), 0.0f);
    p = support::SupportStructureParam();
    p.tipAngle = 45.0f;
    EXPECT_NEAR(SupportUtils::calcTipLength(p), 0.7f, 1e-5f);
}

TEST(SupportUtils, InterpolatedPoint)
{
    IntPoint a(0, 1000), b(1001, -1001);
    // Halfway is (500.5, -0.5); the fraction is dropped toward zero.
    EXPECT_EQ(SupportUtils::calcInterPoint(a, 10, b, 20, 15), IntPoint(500, -0));
    EXPECT_EQ(SupportUtils::calcInterPoint(a, 10, b, 20, 10), a);
    EXPECT_EQ(SupportUtils::calcInterPoint(a, 10, b, 20, 20), b);
    // Layers outside the range extrapolate: the factor is 1.5 here.
    EXPECT_EQ(SupportUtils::calcInterPoint(a, 10, b, 20, 25), IntPoint(1501, -2001));
    // Equal layers would divide by zero, so the first point is returned.
    EXPECT_EQ(SupportUtils::calcInterPoint(a, 10, b, 10, 12), a);
    EXPECT_EQ(SupportUtils::calcInterPoint(IntPoint(0, 0), 0, IntPoint(-3, 3), 2, 1), IntPoint(-1, 1));
}

namespace {
std::vector<int> g_reports;
void record(int percent, void* user)
{
    g_reports.push_back(percent);
    EXPECT_EQ(user, &g_reports);
}
} // namespace

TEST(SupportUtils, ProgressSubRanges)
{
    // 11 + 73 * 0.5 = 47.5, cut to 47.
    EXPECT_EQ(SupportUtils::calcEndProcess(11, 84, 0.5f), 47);
    EXPECT_EQ(SupportUtils::calcEndProcess(11, 84, 1.0f), 84);
    EXPECT_EQ(SupportUtils::calcEndProcess(88, 99, 0.0f), 88);

    g_reports.clear();
    SupportUtils::updateProgress(nullptr, &g_reports, 11, 84, 0.5f);
    EXPECT_TRUE(g_reports.empty());
    for (float f : {0.0f, 0.5f, 0.999f, 1.0f}) SupportUtils::updateProgress(record, &g_reports, 11, 84, f);
    EXPECT_EQ(g_reports, (std::vector<int>{11, 47, 83, 84}));
}
