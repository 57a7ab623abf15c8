#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "packing3D/Container.h"
#include "packing3D/PackItem.h"
#include "zrmesh/Vector3.h"

namespace packing3D {

// Tells whether one model's grid meets the grids of others standing at
// fixed places (fixedPos, mm, in the container's frame). The others are
// marked with a border of one cell, so grids that touch, even at a corner,
// collide. Built for one test and discarded: marks are never cleared.
class voxelCollideCheck {
public:
    int32_t m_numX = 0;
    int32_t m_numY = 0;
    int32_t m_numZ = 0;
    int32_t m_layerSize = 0;
    Container m_container;

    voxelCollideCheck(float width, float depth, float height, float voxelSize);

    // Marks the fixed items of others, then tests item's set cells inside
    // the box from boxMin to boxMax (mm). hits gets one entry per other
    // item, 1 where item meets it. Cells outside the container or the
    // item's grid are not tested.
    bool isCollide(const std::shared_ptr<PackItem>& item, const std::vector<std::shared_ptr<PackItem>>& others,
                   const zrmesh::Vector3& boxMin, const zrmesh::Vector3& boxMax, std::vector<int>& hits);

    // Every fixed item i at fixedPos / voxelSize, truncated, as occupant i.
    void insertFixedItems(const std::vector<std::shared_ptr<PackItem>>& items);
    void setVoxelFlag(int id, const PackItem& item, const i32Vec3_t& pos);
};

} // namespace packing3D
