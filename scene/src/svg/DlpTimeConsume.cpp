/*
 * Estimates print time as a fixed motor time per layer plus the exposure of the layers. The motor
 * time depends on the printer type and, for type 1, on the mode. Attach layers have their own
 * exposure, and transition layers lead from it to the normal one. getLayerMotorTime instead
 * derives a motor time from a height.
 */
#include <algorithm>
#include <cmath>

#include "graph/TimeConsume.h"

namespace graph {

namespace {

float layerMotorTime(PrinterType type, int mode)
{
    switch (type) {
    case 1:
        return mode == 1 ? 3.4296198f : 6.36083984375f;
    case 2:
    case 3:
    case 4:
    case 6:
    case 7:
        return 7.8f;
    case 5:
        // One float step above 11.4, as the printer firmware's table has it.
        return std::nextafter(11.4f, 12.0f);
    default:
        return 10.7f;
    }
}

} // namespace

float TimeConsume::calcTimeConsume(int layerCount, PrinterType type, const TimeParam& param)
{
    return getTimeConsume(layerCount, param, layerMotorTime(type, param.mode), 0.0f);
}

float TimeConsume::getTimeConsume(int layerCount, const TimeParam& param, float motor, float extra)
{
    const float m = motor + extra;
    const float n = float(layerCount);
    float t = m * n;
    const int a = param.attachLayer;
    // The attach layers cover the whole print, so no normal or transition layer is left.
    if (a >= layerCount) {
        return t + n * param.attachExposure;
    }
    t = t + float(a) * param.attachExposure;
    const int r = layerCount - a;
    const int g = param.gradualLayer;
    const float b = param.normalExposure;
    // Without transition layers the step below would divide by zero.
    if (g <= 0) {
        return t + b * float(r);
    }
    // The g transition layers step down from the attach exposure: b + g*s, ..., b + s.
    const float s = (param.attachExposure - b) / float(g);
    if (r > g) {
        // With attach exposure 30, normal 10 and g = 4, s is 5 and the surcharges 20 + 15 + 10 + 5
        // make 50, on top of b for all r layers.
        return t + s * float(g + 1) * float(g) * 0.5f + b * float(r);
    }
    return t + (s * float(r + 1) * float(r) * 0.5f + b * float(r));
}

float TimeConsume::getLayerMotorTime(float h)
{
    // -450.00003: one float step below -450.
    const float move = ((20.0f - h) * 1000.0f - std::nextafter(450.0f, 451.0f) - 3033.3333f - 1500.0f - 3033.3333f) /
                       10000.0f;
    // From an h of about 11.98 the first term would be negative; cut at 0, it leaves the constant
    // sum of about 11.454.
    return std::max(0.0f, move) + 9.987861f + 0.46666667f + 0.9997982f;
}

} // namespace graph
