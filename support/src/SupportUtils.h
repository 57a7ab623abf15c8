#pragma once

#include <clipper.hpp>

#include "support/ProgressCallback.h"
#include "support/SupportParam.h"

namespace support {

class SupportUtils {
public:
    // Nearest whole number of layers for non-negative lengths.
    static int mmToLayerCount(float length, float layerHeight);
    // Length of the tip cone from the tip to the post diameter; 0 when the
    // tip angle's tangent is within 0.001 of 0.
    static float calcTipLength(const SupportStructureParam& param);
    // The point at layer on the line from (p1, layer1) to (p2, layer2),
    // extrapolated beyond the ends.
    static ClipperLib::IntPoint calcInterPoint(const ClipperLib::IntPoint& p1, int layer1,
                                               const ClipperLib::IntPoint& p2, int layer2, int layer);
    // A stage's fraction f mapped onto its share [a, b] of the percentage.
    static int calcEndProcess(int a, int b, float f);
    static void updateProgress(ProgressCallback callback, void* user, int a, int b, float f);
};

} // namespace support
