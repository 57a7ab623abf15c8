#pragma once

#include <cstdint>

namespace zrrepair {

// One vertex of the repair mesh. Its edge and face lists live in the repair
// mesh (vertexEdgeIds, vertexFaceIds), one row per vertex.
struct Vertex {
    int32_t id = -1;
    // Index of its position in the repair mesh's coordinate list.
    uint32_t coordIndex = ~0u;
    uint32_t flags = 0;

    Vertex() = default;
    Vertex(uint32_t coord, int32_t vertexId) : id(vertexId), coordIndex(coord) {}
    explicit Vertex(uint32_t coord) : coordIndex(coord) {}

    // Keeps the id.
    void init(uint32_t coord)
    {
        coordIndex = coord;
        flags = 0;
    }
};

} // namespace zrrepair
