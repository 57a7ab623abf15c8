#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "zrmesh/Vector2.h"

namespace zrmesh {

// One closed contour, its points in file order (x, y in millimetres).
using slc_contour_t = std::vector<Vector2>;
// The contours of one layer.
using slc_layer_t = std::vector<slc_contour_t>;

// A part given as a stack of contour layers, always held by a shared
// pointer. Layer i lies at firstZ + i * layerThickness; everything is in
// millimetres, whatever unit the file used.
struct slc_data_t {
    float firstZ = 0.0f;
    float layerThickness = 0.0f;
    // The file the data were read from; never written to files.
    std::string filePath;
    // Bottom first.
    std::vector<slc_layer_t> layers;
};

// The largest contour coordinate or height (mm) any reader of contour data
// takes: beyond it, and for values that are no number, the geometry of the
// preview and of the volume breaks down.
constexpr float slcCoordinateLimit = 1.0e6f;

// False for a value that is no number too.
inline bool slcCoordinateUsable(float v)
{
    return std::fabs(v) <= slcCoordinateLimit;
}

inline bool slcContourUsable(const slc_contour_t& contour)
{
    for (const Vector2& p : contour) {
        if (!slcCoordinateUsable(p.x) || !slcCoordinateUsable(p.y)) {
            return false;
        }
    }
    return true;
}

} // namespace zrmesh
