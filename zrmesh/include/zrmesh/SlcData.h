#pragma once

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

} // namespace zrmesh
