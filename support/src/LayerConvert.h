#pragma once

#include <algorithm>
#include <cstdint>

#include <clipper.hpp>
#include <zrmesh/Vector3.h>

#include "SupportPath.h"
#include "TMesh.h"
#include "support/IntPoint.h"

namespace support {

// Millimetres to a plane position and the layer the height falls in.
inline SupportPoint convertVector3ToPoint(const zrmesh::Vector3& v, float layerHeight)
{
    return SupportPoint(mmToIntPoint(double(v.x), double(v.y)), truncToInt32(v.z / layerHeight));
}

// Height of a layer plus an offset, never below the platform.
inline float layerToMM(int32_t layer, float layerHeight, float offset)
{
    return std::max(0.0f, float(layer) * layerHeight + offset);
}

inline zrmesh::Vector3 convertPointToVector3(const SupportPoint& p, float layerHeight, float offset)
{
    return zrmesh::Vector3(float(unitsToMM(p.point.X)), float(unitsToMM(p.point.Y)),
                           layerToMM(p.layer, layerHeight, offset));
}

// The plane position at a layer on the line between two points.
inline ClipperLib::IntPoint calcInterpolationPoint(const SupportPoint& p1, const SupportPoint& p2, int32_t layer)
{
    if (layer == p1.layer) return p1.point;
    if (layer == p2.layer) return p2.point;
    const float t = float(layer - p1.layer) / float(p2.layer - p1.layer);
    return ClipperLib::IntPoint(truncToInt64(float(p2.point.X - p1.point.X) * t + float(p1.point.X)),
                                truncToInt64(float(p2.point.Y - p1.point.Y) * t + float(p1.point.Y)));
}

} // namespace support
