#pragma once

#include <cstdint>
#include <vector>

#include "support/IntPoint.h"

namespace support {

// One model's closed outlines in one layer: outer boundaries with positive
// area, holes negative.
struct ModelPaths {
    // The model's identity: the TriMesh id, or a contour model's position
    // among all models of the slicing.
    int32_t id = 0;
    Paths paths;
};

// One layer: exactly one entry per model of the slicing, meshes first, then
// contour models; a model that does not reach the layer has no paths.
struct LayerData {
    std::vector<ModelPaths> models;
};

// Layer i is the cut at height z0 + (i + 1/2) * step.
struct SliceData {
    std::vector<LayerData> layers;
};

} // namespace support
