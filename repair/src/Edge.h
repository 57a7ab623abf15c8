#pragma once

#include <algorithm>
#include <cstdint>

namespace zrrepair {

enum EdgeFlag : uint8_t {
    kEdgeVisited = 0x1,
    // The edge lost its last face.
    kEdgeOrphan = 0x2,
    kEdgeBorder = 0x10,
    kEdgeThreeFaces = 0x40,
    kEdgeManyFaces = 0x80
};

// An undirected edge; its id is its index in the repair mesh's list, and its
// faces and flags live in the repair mesh (edgeFaceIds, edgeFlags).
struct Edge {
    int32_t vMin;
    int32_t vMax;

    // All zero as a list's room (resize clears it at memory speed); every
    // edge in use is made by the constructor below.
    Edge() = default;
    Edge(int32_t a, int32_t b) : vMin(std::min(a, b)), vMax(std::max(a, b)) {}

    bool joins(int32_t a, int32_t b) const { return vMin == std::min(a, b) && vMax == std::max(a, b); }
    bool hasVertex(int32_t v) const { return vMin == v || vMax == v; }
};

} // namespace zrrepair
