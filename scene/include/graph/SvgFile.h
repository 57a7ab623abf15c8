#pragma once

#include <string>
#include <vector>

namespace graph {

// Millimetres on the platform.
struct svg_point_t {
    float x = 0.0f;
    float y = 0.0f;
};

// One filled region of a layer: all contours' points one after another, and
// per contour the index one past its last point (the last entry is the point
// count). The first contour is the outline, the others holes (even-odd fill).
struct svg_part_t {
    std::vector<svg_point_t> points;
    std::vector<int> contourEnds;
};

struct svg_layer_t {
    float area = 0.0f; // square centimetres
    std::vector<svg_part_t> parts;
};

// A parsed sliced file: its print parameters and its layers.
struct svg_file_t {
    float layerHeight = 0.0f;
    float baseTime = 0.0f;
    int attachLayer = 0;
    int buildInLayer = 8;
    float attachTime = 0.0f;
    float volume = 0.0f;
    int printMode = 0;
    std::string materialName; // UTF-8
    std::vector<svg_layer_t> layers;
};

} // namespace graph
