#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <vector>

#include "support/AABB2i.h"
#include "support/IntPoint.h"

namespace support {

struct part_graph_node_t;

// Overlap of an upper part with one part of the layer below; owned by the
// upper node.
struct part_intersection_t {
    part_graph_node_t* lower = nullptr;
    part_graph_node_t* upper = nullptr;
    Paths polys;
    Paths expandPolys;
    std::map<int32_t, Paths> tractions;
};

// Exactly one of the two is filled: an area piece or medial-axis rim lines.
struct part_overhang_t {
    Paths polys;
    Paths paths;
};

struct part_graph_node_t {
    int32_t layer = 0;
    int32_t modelIndex = 0;
    Paths polys;
    AABB2i aabb;
    Paths supportedPolys;
    std::vector<part_overhang_t> overhangs;
    std::vector<part_intersection_t*> upperIntersections;
    // A list, so the pointers held by the parts above stay valid.
    std::list<part_intersection_t> lowerIntersections;
};

struct support_part_graph_t {
    // Lists keep node addresses fixed while nodes come and go.
    std::vector<std::list<part_graph_node_t>> layers;
};

struct support_add_info_t {
    int32_t widePointCount = 0;
    int32_t thinPointCount = 0;
    Paths widePaths;
    Paths thinPaths;
};

} // namespace support
