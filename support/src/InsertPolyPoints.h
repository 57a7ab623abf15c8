#pragma once

#include <cstdint>

#include "HollowData.h"

namespace support {

// Records the vertices of a neighbouring layer's cavity that lie on this
// layer's cavity edges, so that the walls pass through them.
class InsertPolyPoints {
public:
    // Into bottomPoints (bottom) or topPoints of every cavity path of layer.
    static void insertNewPoints(HollowLayer& layer, bool bottom, const HollowLayer& other);
    // The vertices of other's cavities that are not vertices of layer's, each
    // once, in order.
    static Path getNewPoints(const HollowLayer& layer, const HollowLayer& other);
    // candidates sorted by X; the edge runs from a to b.
    static void insertEdgePoints(const Path& candidates, const ClipperLib::IntPoint& a, const ClipperLib::IntPoint& b,
                                 HollowPointList& points, int32_t edgeIndex);
    // Squared distance of p from the segment; ratio is p's projection onto
    // it, unclamped.
    static double segmentDistPoint2(const ClipperLib::IntPoint& a, const ClipperLib::IntPoint& b,
                                    const ClipperLib::IntPoint& p, double& ratio);
};

} // namespace support
