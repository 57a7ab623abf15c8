#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <zrmesh/Matrix4.h>
#include <zrmesh/Mesh.h>

#include "support/SupportData.h"

namespace support {

enum SupportStructureType : int32_t {
    // A path from a tip down to the platform or onto the model.
    STRUCTURE_POST = 0,
    // A cross brace between two posts.
    STRUCTURE_LINK = 1
};

// The unit shapes a support is drawn with.
enum SupportMeshType : int32_t {
    MESH_TOP_TIP = 0,
    MESH_POST = 1,
    MESH_BASE = 2,
    MESH_BOTTOM_TIP = 3,
    MESH_SPHERE = 4,
    MESH_TOP_BALL = 5,
    MESH_BOTTOM_BALL = 6,
    MESH_HALF_SPHERE = 7,
    MESH_CUBOID = 8
};

// One render and export piece: a shared unit mesh placed by its matrix.
struct MeshTypeInfo {
    SupportMeshType type = MESH_TOP_TIP;
    std::shared_ptr<zrmesh::Mesh> mesh;
    zrmesh::Matrix4 matrix = zrmesh::Matrix4::identity;
};

// One generated support.
struct SupportStructure {
    SupportStructureType type = STRUCTURE_POST;
    SupportData data;
    std::vector<MeshTypeInfo> meshes;
    // Other structures of the same result joined by cross links. These form
    // reference cycles that the receiver breaks when it takes them over.
    std::vector<std::shared_ptr<SupportStructure>> connections;
    // Positions, in the existing supports handed to a manual add, of the
    // supports this one is joined to.
    std::vector<int32_t> existingConnections;
};

using SupportStructurePtr = std::shared_ptr<SupportStructure>;

} // namespace support
