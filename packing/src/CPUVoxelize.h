#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "packing3D/PackItem.h"
#include "packing3D/Voxelizer.h"
#include "zrmesh/AABB.h"
#include "zrmesh/Matrix4.h"
#include "zrmesh/Mesh.h"
#include "zrmesh/SlcData.h"
#include "zrmesh/Vector3.h"

namespace packing3D {

// The voxelizer's work, behind the Voxelizer front.
class CPUVoxelize {
public:
    // Raised by isForceStop(true) on any thread, consumed by the next pass.
    static std::atomic<bool> m_isCPUForceStop;

    static bool voxelizeMesh(const std::shared_ptr<zrmesh::Mesh>& mesh, const zrmesh::Matrix4& matrix,
                             const zrmesh::AABB& box, float voxelSize, const std::shared_ptr<PackItem>& item);
    static bool voxelizeMesh(const std::shared_ptr<zrmesh::Mesh>& mesh, const zrmesh::Matrix4& matrix,
                             const std::shared_ptr<zrmesh::Mesh>& second, const zrmesh::Matrix4& secondMatrix,
                             const zrmesh::AABB& box, float voxelSize, const std::shared_ptr<PackItem>& item);
    static bool voxelizeMesh(const std::shared_ptr<zrmesh::slc_data_t>& slc, const zrmesh::Matrix4& matrix,
                             const zrmesh::AABB& box, float voxelSize, const std::shared_ptr<PackItem>& item);
    static bool voxelizeMesh(const std::shared_ptr<zrmesh::slc_data_t>& slc, const zrmesh::Matrix4& matrix,
                             const std::shared_ptr<zrmesh::Mesh>& second, const zrmesh::Matrix4& secondMatrix,
                             const zrmesh::AABB& box, float voxelSize, const std::shared_ptr<PackItem>& item);
    static void isForceStop(bool flag);

    // The triangle pass over a mesh whose vertices are in the grid frame.
    static bool voxelizeMeshSub(const zrmesh::Mesh& mesh, const std::vector<zrmesh::Vector3>& vertices,
                                const voxinfo_t& info, std::vector<uint32_t>& words);

    // The contour segments of every layer at its height, the first and the
    // last layer filled as solid caps.
    static bool voxelizeSlcDataSub(const zrmesh::slc_data_t& slc, const std::vector<zrmesh::slc_layer_t>& layers,
                                   const zrmesh::Matrix4& matrix, const zrmesh::Vector3& boxMin,
                                   const voxinfo_t& info, std::vector<uint32_t>& words);
    // Even-odd scanline fill of one layer's contours into one slab.
    static void fillLayer(std::vector<uint32_t>& words, const voxinfo_t& info, const zrmesh::slc_layer_t& contours,
                          const zrmesh::Matrix4& matrix, const zrmesh::Vector3& boxMin, float h);

    static void setBit(std::vector<uint32_t>& words, size_t index) { setBit(words.data(), index); }
    static void setBit(uint32_t* words, size_t index) { words[index >> 5] |= 1u << (31 - (index & 31)); }
};

} // namespace packing3D
