#pragma once

#include <memory>
#include <vector>

#include <zrmesh/AABB.h>
#include <zrmesh/Matrix4.h>
#include <zrmesh/Mesh.h>

namespace zrmesh {
struct slc_data_t;
}

namespace support {

// A triangle mesh placed on the platform.
struct MeshInfoAABB {
    std::shared_ptr<zrmesh::Mesh> mesh;
    // Mesh to platform coordinates.
    zrmesh::Matrix4 matrix = zrmesh::Matrix4::identity;
    // Box of the placed mesh.
    zrmesh::AABB aabb;
};

// A model made of SLC contour layers, placed on the platform.
struct SlcInfo {
    std::shared_ptr<zrmesh::slc_data_t> slc;
    zrmesh::Matrix4 matrix = zrmesh::Matrix4::identity;
    zrmesh::AABB aabb;
};

// The models of one request, in platform coordinates with any raise applied.
// A model's index is its position in meshes, or meshes.size() plus its
// position in slcModels.
struct ModelInfo {
    std::vector<MeshInfoAABB> meshes;
    std::vector<SlcInfo> slcModels;
    // Encloses all models. The default is the all-zero box; callers that
    // merge boxes start from zrmesh::AABB::invalid.
    zrmesh::AABB aabb;

    size_t modelCount() const { return meshes.size() + slcModels.size(); }
    bool empty() const { return meshes.empty() && slcModels.empty(); }
};

} // namespace support
