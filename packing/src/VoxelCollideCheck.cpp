/*
 * Tests one voxel grid against fixed items by marking those in a container grid and reading the
 * container under the grid's set cells. Each mark carries the item's index in the list, which is
 * how a touched cell leads back to an entry in hits. Marks are not cleared between calls, so one
 * object should serve one list of others.
 */
#include "packing3D/VoxelCollideCheck.h"

#include <algorithm>
#include <cmath>

namespace packing3D {

voxelCollideCheck::voxelCollideCheck(float width, float depth, float height, float voxelSize)
    : m_container(width, depth, height, voxelSize)
{
    m_numX = m_container.numX;
    m_numY = m_container.numY;
    m_numZ = m_container.numZ;
    m_layerSize = m_container.usable() ? m_container.layerSize() : 0;
}

void voxelCollideCheck::setVoxelFlag(int id, const PackItem& item, const i32Vec3_t& pos)
{
    m_container.mark(id, item, pos);
}

// The list index is the id, so skipped entries still use up theirs and ids keep matching
// positions. Places are truncated to cells, and packPos records the cell used.
void voxelCollideCheck::insertFixedItems(const std::vector<std::shared_ptr<PackItem>>& items)
{
    const float v = m_container.voxelSize;
    for (size_t i = 0; i < items.size(); ++i) {
        if (!items[i] || !items[i]->isFixed) {
            continue;
        }
        PackItem& item = *items[i];
        const i32Vec3_t pos{int32_t(item.fixedPos.x / v), int32_t(item.fixedPos.y / v), int32_t(item.fixedPos.z / v)};
        setVoxelFlag(int(i), item, pos);
        item.packPos = pos;
    }
}

bool voxelCollideCheck::isCollide(const std::shared_ptr<PackItem>& itemPtr,
                                  const std::vector<std::shared_ptr<PackItem>>& others,
                                  const zrmesh::Vector3& boxMin, const zrmesh::Vector3& boxMax, std::vector<int>& hits)
{
    // Sized before the early return, so callers can index hits by other even when nothing was
    // tested.
    hits.assign(others.size(), 0);
    if (!itemPtr || !m_container.usable()) {
        return false;
    }
    insertFixedItems(others);
    const PackItem& item = *itemPtr;
    const float v = m_container.voxelSize;
    // The tested grid goes to the nearest cell in x and y; z is truncated.
    auto nearest = [v](float mm) { return int(double(mm / v) + 0.5); };
    const int ix = nearest(item.fixedPos.x), iy = nearest(item.fixedPos.y), iz = int(item.fixedPos.z / v);
    // The region in the item's own cells, end excluded. With the item at 12, a box from 12 to 13
    // gives xs = 0 and xe = 1, a single cell.
    int xs = nearest(boxMin.x) - ix, xe = nearest(boxMax.x) - ix;
    int ys = nearest(boxMin.y) - iy, ye = nearest(boxMax.y) - iy;
    int zs = int(std::floor(boxMin.z / v)) - iz, ze = int(std::floor(boxMax.z / v)) - iz;
    // Clipped to the grid per axis and to the container, so no index runs
    // over into another row or layer.
    xs = std::max({xs, 0, -ix}), xe = std::min({xe, item.sizeX, m_numX - ix});
    ys = std::max({ys, 0, -iy}), ye = std::min({ye, item.sizeY, m_numY - iy});
    zs = std::max({zs, 0, -iz}), ze = std::min({ze, item.sizeZ, m_numZ - iz});
    // A degree table of another size does not belong to the current cells, so the bits are read
    // instead.
    const bool haveDegrees = int64_t(item.freeDegree.size()) == item.cellCount();
    std::vector<char> seen(others.size(), 0);
    size_t distinct = 0;
    bool collided = false;
    for (int z = zs; z < ze; ++z) {
        for (int y = ys; y < ye; ++y) {
            // With a negative ix this lies before the row, but x starts at -ix or later, so
            // cellRow + x stays inside it.
            const int64_t cellRow = int64_t(m_container.indexOf(0, iy + y, iz + z)) + ix;
            const int64_t rowStart = item.indexOf(0, y, z);
            for (int x = xs; x < xe; ++x) {
                const int64_t k = rowStart + x;
                const bool set = haveDegrees ? item.freeDegree[size_t(k)] >= Voxel::SET_CELL_DEGREE : item.isSet(k);
                if (!set) {
                    continue;
                }
                const uint32_t w = m_container.cellWords[size_t(cellRow + x)];
                if ((w & 1u) == 0) {
                    continue;
                }
                collided = true;
                // The low bit says occupied and the upper 16 bits hold the id. An id beyond the
                // list still counts as a collision but has no entry in hits.
                const size_t o = w >> 16;
                if (o < others.size() && seen[o] == 0) {
                    seen[o] = 1;
                    hits[o] = 1;
                    ++distinct;
                }
            }
            // Once every other is hit, further cells cannot change the result. Without the check
            // for an empty list, 0 == 0 would report a collision after the first row.
            if (!others.empty() && distinct == others.size()) {
                return true;
            }
        }
    }
    return collided;
}

} // namespace packing3D
