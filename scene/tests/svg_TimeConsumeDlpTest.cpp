/*
 * Pins down the print time arithmetic of TimeConsume: layers times a motor time per layer, plus
 * the exposures of the attach layers, the transition and the normal layers. calcTimeConsume picks
 * the motor time by printer type, and by mode for type 1, while getTimeConsume is given it. The
 * tests share no state; a case is one call on a TimeParam built by param.
 */
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "graph/TimeConsume.h"

using graph::PrinterType;
using graph::TimeConsume;
using graph::TimeParam;

namespace {

TimeParam param(int attach, int gradual, float attachExposure, float normalExposure, int mode = 0)
{
    TimeParam p;
    p.attachLayer = attach;
    p.gradualLayer = gradual;
    p.layerHeight = 0.05f;
    p.attachExposure = attachExposure;
    p.normalExposure = normalExposure;
    p.mode = mode;
    return p;
}

} // namespace

TEST(TimeConsumeDlp, Table)
{
    struct Case {
        const char* name;
        int layers;
        int type;
        TimeParam p;
        float seconds;
    };
    // Each layer after the attach layers counts with the normal exposure, and the transition comes
    // on top. In the first case the step is (20 - 5) / 3 = 5, so three layers add 15 + 10 + 5 =
    // 30; in the short transition only two remain and add 10 + 5 = 15.
    const std::vector<Case> cases = {
        // 34.296198 motor + 2 x 20 attach + transition 5 x 4 x 3 / 2 + 8 x 5.
        {"type 1 mode 1 with transition", 10, 1, param(2, 3, 20, 5, 1), 144.2962f},
        {"type 1 other mode", 1, 1, param(0, 0, 0, 0, 0), 6.36083984375f},
        {"attach layers cover all", 4, 2, param(4, 3, 20, 5), 4 * 7.8f + 4 * 20.0f},
        {"more attach layers than layers", 3, 0, param(9, 3, 20, 5), 3 * 10.7f + 3 * 20.0f},
        // r = 2 <= g = 3: s = 5, transition 5 x 3 x 2 / 2.
        {"short transition", 4, 3, param(2, 3, 20, 5), 4 * 7.8f + 2 * 20.0f + (15.0f + 2 * 5.0f)},
        {"no transition", 6, 4, param(1, 0, 20, 5), 6 * 7.8f + 20.0f + 5 * 5.0f},
        {"type 0", 1, 0, param(0, 0, 0, 0), 10.7f},
        {"unknown type 9", 1, 9, param(0, 0, 0, 0), 10.7f},
        {"type 5", 1, 5, param(0, 0, 0, 0), 11.400001f},
        {"type 7", 2, 7, param(0, 0, 0, 0), 15.6f},
        {"no layers", 0, 1, param(0, 3, 20, 5), 0.0f},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(TimeConsume::calcTimeConsume(c.layers, PrinterType(c.type), c.p), c.seconds, 1e-4) << c.name;
    }
    // The float one step above 11.4, not 11.4 itself.
    EXPECT_EQ(TimeConsume::calcTimeConsume(1, PrinterType(5), param(0, 0, 0, 0)), std::nextafter(11.4f, 12.0f));
    EXPECT_EQ(TimeConsume::calcTimeConsume(1, PrinterType(1), param(0, 0, 0, 0, 1)), 3.4296198f);
}

TEST(TimeConsumeDlp, GivenMotorTimes)
{
    // motor + extra as the per-layer time, the exposures as before.
    EXPECT_NEAR(TimeConsume::getTimeConsume(10, param(2, 3, 20, 5), 3.0f, 0.5f), 35 + 40 + 30 + 40, 1e-4);
    // The part that does not depend on the height sums to about 11.4543. At 19.9 the travel, 100 -
    // 8016.67, counts as zero.
    const float constant = 9.987861f + 0.46666667f + 0.9997982f;
    // Low layers leave no motor travel: (20 - 19.9) x 1000 - 8016.67 < 0.
    EXPECT_FLOAT_EQ(TimeConsume::getLayerMotorTime(19.9f), constant);
    // (20 - 0.05) x 1000 - 8016.6667 = 11933.33, / 10000.
    EXPECT_NEAR(TimeConsume::getLayerMotorTime(0.05f), 1.1933333f + constant, 1e-5);
}
