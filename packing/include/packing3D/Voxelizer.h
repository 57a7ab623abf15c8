#pragma once

#include <cstdint>
#include <memory>

#include "zrmesh/AABB.h"
#include "zrmesh/Matrix4.h"

namespace zrmesh {
class Mesh;
struct slc_data_t;
}

namespace packing3D {

class PackItem;

// One voxelization: the region in world mm (its minimum is the grid's
// origin), the cells per axis, the triangles of the first mesh and the
// cell edge per axis.
struct voxinfo_t {
    zrmesh::AABB bbox;
    uint32_t gridSize[3] = {0, 0, 0};
    uint32_t triangleCount = 0;
    float unit[3] = {0.0f, 0.0f, 0.0f};
};

// Turns a placed model into the surface cells of an item's grid: each cell
// whose cube the surface touches is set (fillInner then makes it solid).
// Contour layers set the cells of their outlines and fill their bottom and
// top layers.
// Vertices are carried by the matrix into the world and the box's minimum
// becomes the grid origin; every grid size is at least one cell. All forms
// return false for a null mesh or item, an unusable box or voxel size, a
// grid that cannot be allocated, and a raised force stop. The trailing bool
// is not used.
class Voxelizer {
public:
    static bool voxelizeMesh(const std::shared_ptr<zrmesh::Mesh>& mesh, const zrmesh::Matrix4& matrix,
                             const zrmesh::AABB& box, float voxelSize, const std::shared_ptr<PackItem>& item,
                             bool unused = true);
    // The first mesh, then the second (the model's supports) into the same
    // grid; false when either pass fails.
    static bool voxelizeMesh(const std::shared_ptr<zrmesh::Mesh>& mesh, const zrmesh::Matrix4& matrix,
                             const std::shared_ptr<zrmesh::Mesh>& second, const zrmesh::Matrix4& secondMatrix,
                             const zrmesh::AABB& box, float voxelSize, const std::shared_ptr<PackItem>& item,
                             bool unused = true);

    // Contour layers: every segment at its layer's height, the first and the
    // last layer filled as solid caps.
    static bool voxelizeMesh(const std::shared_ptr<zrmesh::slc_data_t>& slc, const zrmesh::Matrix4& matrix,
                             const zrmesh::AABB& box, float voxelSize, const std::shared_ptr<PackItem>& item,
                             bool unused = true);
    // The contours, then the supports' mesh into the same grid; false when
    // either pass fails.
    static bool voxelizeMesh(const std::shared_ptr<zrmesh::slc_data_t>& slc, const zrmesh::Matrix4& matrix,
                             const std::shared_ptr<zrmesh::Mesh>& second, const zrmesh::Matrix4& secondMatrix,
                             const zrmesh::AABB& box, float voxelSize, const std::shared_ptr<PackItem>& item,
                             bool unused = true);

    // Raises or clears the force stop that the next pass honours (and
    // clears); shared by every thread. Despite its name it is the setter.
    static void isForceStop(bool flag);
};

} // namespace packing3D
