#pragma once

#include <cstdint>
#include <vector>

#include "packing3D/Voxel.h"
#include "zrmesh/AABB.h"
#include "zrmesh/Matrix4.h"
#include "zrmesh/Vector3.h"

namespace packing3D {

// The grid of one model in a layout or collision run: its turns, where the
// packer put it and the matrix it was voxelized with. Shared through
// std::shared_ptr.
class PackItem : public Voxel {
public:
    // Degrees and axis of the last rotate call.
    int32_t rotAngle = 0;
    int32_t rotAxis = 0;
    // Turning about an axis is allowed while its value is above 0.
    int32_t rotEnableX = 1;
    int32_t rotEnableY = 1;
    int32_t rotEnableZ = 1;
    // Container cell of the grid's origin cell.
    i32Vec3_t packPos;
    // All turns so far, the latest on the left.
    zrmesh::Matrix4 totalRotMatrix;
    // Size in mm of the box that was voxelized.
    zrmesh::Vector3 boxSize;
    int32_t material = 1;
    float packWeight = 1.0f;
    zrmesh::Matrix4 modelMatrix;
    bool isFixed = false;
    // Place in mm of a fixed item.
    zrmesh::Vector3 fixedPos;
    zrmesh::AABB box;
    // 1 at x + y * sizeX where any cell of that z column is set.
    std::vector<uint8_t> xyProject;
    // 1 at y + z * sizeY where any cell of that x row is set.
    std::vector<uint8_t> yzProject;
    // 1 at z + x * sizeZ where any cell along y is set.
    std::vector<uint8_t> xzProject;

    PackItem() = default;
    ~PackItem() override = default;
    PackItem(const PackItem&) = default;
    PackItem& operator=(const PackItem&) = default;

    // Turns the grid unless a quarter turn would not fit, strictly, into a
    // container of the given cells (false, nothing changed); any other
    // angle always goes through to the grid.
    bool rotate(ROT_AXIS axis, int angle, int containerX, int containerY, int containerZ);

    void enableRotX(bool on) { rotEnableX = on ? 1 : 0; }
    void enableRotY(bool on) { rotEnableY = on ? 1 : 0; }
    void enableRotZ(bool on) { rotEnableZ = on ? 1 : 0; }
    bool isEnableRotX() const { return rotEnableX > 0; }
    bool isEnableRotY() const { return rotEnableY > 0; }
    bool isEnableRotZ() const { return rotEnableZ > 0; }

    void getPackItemXYZProject();
};

} // namespace packing3D
