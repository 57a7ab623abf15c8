/*
 * Hands each voxelizing request to CPUVoxelize with its arguments in the same order and returns
 * its result unchanged, for a mesh or slice data, alone or with a second mesh.
 */
#include "packing3D/Voxelizer.h"

#include "CPUVoxelize.h"

namespace packing3D {

// The trailing bool is unnamed and has no effect, here and in the other overloads.
bool Voxelizer::voxelizeMesh(const std::shared_ptr<zrmesh::Mesh>& mesh, const zrmesh::Matrix4& matrix,
                             const zrmesh::AABB& box, float voxelSize, const std::shared_ptr<PackItem>& item, bool)
{
    return CPUVoxelize::voxelizeMesh(mesh, matrix, box, voxelSize, item);
}

bool Voxelizer::voxelizeMesh(const std::shared_ptr<zrmesh::Mesh>& mesh, const zrmesh::Matrix4& matrix,
                             const std::shared_ptr<zrmesh::Mesh>& second, const zrmesh::Matrix4& secondMatrix,
                             const zrmesh::AABB& box, float voxelSize, const std::shared_ptr<PackItem>& item, bool)
{
    return CPUVoxelize::voxelizeMesh(mesh, matrix, second, secondMatrix, box, voxelSize, item);
}

bool Voxelizer::voxelizeMesh(const std::shared_ptr<zrmesh::slc_data_t>& slc, const zrmesh::Matrix4& matrix,
                             const zrmesh::AABB& box, float voxelSize, const std::shared_ptr<PackItem>& item, bool)
{
    return CPUVoxelize::voxelizeMesh(slc, matrix, box, voxelSize, item);
}

// Each source is passed with its own matrix, while box, voxelSize and item are shared by both.
bool Voxelizer::voxelizeMesh(const std::shared_ptr<zrmesh::slc_data_t>& slc, const zrmesh::Matrix4& matrix,
                             const std::shared_ptr<zrmesh::Mesh>& second, const zrmesh::Matrix4& secondMatrix,
                             const zrmesh::AABB& box, float voxelSize, const std::shared_ptr<PackItem>& item, bool)
{
    return CPUVoxelize::voxelizeMesh(slc, matrix, second, secondMatrix, box, voxelSize, item);
}

// Sets the stop flag in CPUVoxelize and does not query it, despite the name. It takes no item, so
// a stop cannot be aimed at a single one.
void Voxelizer::isForceStop(bool flag)
{
    CPUVoxelize::isForceStop(flag);
}

} // namespace packing3D
