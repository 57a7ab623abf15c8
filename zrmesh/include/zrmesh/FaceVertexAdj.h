#pragma once

#include <cstdint>
#include <vector>

namespace zrmesh {

// Corner adjacency of one face, as the mesh repair's topology sees it.
struct FaceVertexAdj {
    // Vertex id of each corner.
    int32_t vertexIds[3] = {0, 0, 0};
    // For each corner, the ids of the vertices joined to it.
    std::vector<uint32_t> adjVertexs[3];
};

} // namespace zrmesh
