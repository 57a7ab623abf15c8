#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "support/AABB2i.h"
#include "support/IntPoint.h"
#include "support/SimpleHollowParam.h"

namespace support {

// The hollowing's own parameter set, all in mm.
struct HollowParam {
    // Layer step.
    float precision = 0.0f;
    // Wall thickness.
    float shellThickness = 0.0f;
    // First simplification tolerance; its square is the smallest kept cavity.
    float spanTolerance = 0.0f;
    // Second simplification tolerance and arc tolerance of the inward offset.
    float stepTolerance = 0.0f;
    // Distance between the neighbouring layers that cut a layer's cavity.
    float neighbourStep = 0.0f;
};

// The parameter set the entry derives from a request: both tolerances and
// the neighbour step follow the layer step.
inline HollowParam hollowParamFor(const SimpleHollowParam& request)
{
    const float p = request.precision;
    return HollowParam{p, request.shellThickness, p, p * 0.25f, p};
}

// One point on an edge of a cavity path, in units.
struct HollowPointInfo {
    double x = 0.0;
    double y = 0.0;
    // Edge k runs from point k - 1 to point k; edge 0 from the last point.
    int32_t edgeIndex = 0;
    // 0 at the edge's start, 1 at its end.
    double ratio = 0.0;
    // Squared distance from the edge; 0 for points computed on it.
    double distance2 = 0.0;
};

using HollowPointList = std::vector<HollowPointInfo>;
// Per cavity part, per path of that part.
using HollowEdgePoints = std::vector<std::vector<HollowPointList>>;

// One cavity part: its outer boundary and its holes.
struct HollowPart {
    AABB2i box;
    Paths polys;
};

// One part of a layer's outline and the cavity inside it.
struct HollowPoly {
    AABB2i box;
    // The outer boundary followed by the holes directly inside it.
    Paths outline;
    AABB2i interiorBox;
    // The outline shrunk by the wall thickness.
    Paths rawInterior;
    // The final cavity, cut down by the neighbouring layers.
    std::vector<HollowPart> parts;
    // Extra points on the cavity edges where the walls end at the top and
    // start at the bottom of the layer.
    HollowEdgePoints topPoints;
    HollowEdgePoints bottomPoints;
};

struct HollowLayer {
    std::vector<HollowPoly> polys;
};

// Layer k covers k * precision to (k + 1) * precision above the platform.
struct HollowData {
    std::vector<HollowLayer> layers;
};

// Millimetres to units, halves away from zero; beyond the int64 range (or
// not a number) gives 0 rather than undefined behaviour.
inline int64_t hollowUnits(double mm)
{
    const double v = std::round(mm * kUnitsPerMM);
    if (!(v > -9.2e18 && v < 9.2e18)) return 0;
    return static_cast<int64_t>(v);
}

// The polygon toolkit takes its tolerances and offsets as 32-bit integers.
inline int32_t clampInt32(int64_t v)
{
    if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

// Points as hash keys; equality is ClipperLib's.
struct IntPointHash {
    size_t operator()(const ClipperLib::IntPoint& p) const
    {
        uint64_t h = static_cast<uint64_t>(p.X) * 0x9E3779B97F4A7C15ull;
        h ^= static_cast<uint64_t>(p.Y) + 0x7F4A7C159E3779B9ull + (h << 6) + (h >> 2);
        return static_cast<size_t>(h ^ (h >> 29));
    }
};

// Number of cavity parts over all polys of a layer.
inline size_t cavityPartCount(const HollowLayer& layer)
{
    size_t n = 0;
    for (const HollowPoly& poly : layer.polys) n += poly.parts.size();
    return n;
}

} // namespace support
