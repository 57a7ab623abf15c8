#pragma once

#include <cstdint>
#include <vector>

#include "HollowData.h"
#include "support/ProgressCallback.h"

namespace support {

// Computes the cavity of every hollowing layer: each outline part shrunk by
// the wall thickness, then cut down by the shrunk outlines of the layers
// within the wall thickness below and above.
class MakeInterior {
public:
    int64_t precision = 0;
    int64_t thickness = 0;
    int32_t wallLayers = 0;
    int32_t layerStep = 1;
    int64_t spanTolerance = 0;
    int64_t stepTolerance = 0;
    // Square units.
    int64_t minArea = 0;
    ProgressCallback callback = nullptr;
    void* userData = nullptr;
    float progressStart = 0.0f;
    float progressSpan = 0.0f;

    void setCallback(ProgressCallback cb, void* user, float start, float end);
    void initVals(const HollowParam& param);

    // Raw interiors, cavities, then the outlines are dropped.
    void makeInterior(HollowData& data);
    void genRawInterior(HollowData& data);
    void genInterior(HollowData& data);
    // Cuts w by the raw interiors of the layer's polys whose boxes meet it;
    // empties w when none does.
    void intersectLayer(HollowPart& w, const HollowLayer& layer) const;
    // Pulls apart cavity paths that meet in a vertex, then splits w's paths
    // into parts.
    void splitInteriorParts(HollowPart& w, std::vector<Paths>& parts) const;
    static void clearObsoletePolys(HollowData& data);

private:
    void report(float fraction, float share, float offset) const;
};

} // namespace support
