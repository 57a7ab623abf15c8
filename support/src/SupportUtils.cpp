/*
 * Stateless helpers for converting lengths to layers, shaping the tip cone, interpolating between
 * layers and scaling stage progress.
 */
#include "SupportUtils.h"

#include <cmath>

namespace support {

int SupportUtils::mmToLayerCount(float length, float layerHeight)
{
    // Single precision on purpose: 0.25 mm at 0.1 mm must give 3 layers.
    float layers = length / layerHeight + 0.5f;
    // The quotient 0.25f / 0.1f rounds to 2.5 in float; in double it stays just below, and the
    // cast would cut the sum to 2.
    return static_cast<int>(layers);
}

float SupportUtils::calcTipLength(const SupportStructureParam& param)
{
    float tangent = std::tan(param.tipAngle * 0.017453292f);
    if (std::fabs(tangent) <= 0.001f) return 0.0f;
    // Half the diameter difference over the tangent: post 1.0, tip 0.4 and 45 degrees give 0.3.
    return (param.postSize - param.tipSize) * 0.5f / tangent;
}

ClipperLib::IntPoint SupportUtils::calcInterPoint(const ClipperLib::IntPoint& p1, int layer1,
                                                  const ClipperLib::IntPoint& p2, int layer2, int layer)
{
    // Equal layers are caught first, which keeps the division below from hitting zero; the ends
    // return exactly, without float rounding.
    if (layer2 == layer1 || layer == layer1) return p1;
    if (layer == layer2) return p2;
    float t = static_cast<float>(layer - layer1) / static_cast<float>(layer2 - layer1);
    float x = static_cast<float>(p2.X - p1.X) * t + static_cast<float>(p1.X);
    float y = static_cast<float>(p2.Y - p1.Y) * t + static_cast<float>(p1.Y);
    return ClipperLib::IntPoint(static_cast<ClipperLib::cInt>(x), static_cast<ClipperLib::cInt>(y));
}

int SupportUtils::calcEndProcess(int a, int b, float f)
{
    return a + static_cast<int>(static_cast<float>(b - a) * f);
}

void SupportUtils::updateProgress(ProgressCallback callback, void* user, int a, int b, float f)
{
    if (!callback) return;
    callback(static_cast<int>(static_cast<float>(a) + static_cast<float>(b - a) * f), user);
}

} // namespace support
