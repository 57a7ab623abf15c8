#pragma once

#include <cstdint>
#include <vector>

#include <clipper.hpp>
#include <zrmesh/Vector3.h>

namespace support {

// A point of a support path: plane position in 0.0001 mm and a layer index
// (height = layer x layerHeight).
struct SupportPoint {
    ClipperLib::IntPoint point;
    int32_t layer = 0;

    SupportPoint() = default;
    SupportPoint(const ClipperLib::IntPoint& p, int32_t l) : point(p), layer(l) {}
};

// A support path as the generation stages hand it on.
struct SupportPath {
    // From the contact on the model downward.
    std::vector<SupportPoint> points;
    // Outward surface normal at the top point, platform coordinates. Zero
    // means still to be found; (0, 0, -1) is the fallback.
    zrmesh::Vector3 normal;
    bool hasTop = true;
    bool hasBottom = false;
    bool bottomOnModel = false;
    // Model index in ModelInfo order; -1 when not assigned.
    int32_t id = -1;
};

} // namespace support
