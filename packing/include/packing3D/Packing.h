#pragma once

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "packing3D/Container.h"
#include "packing3D/PackItem.h"
#include "packing3D/PackTypes.h"

namespace packing3D {

// Packs voxel grids side by side on the floor of a container, each item
// at least one empty cell away from every other, and can repeat the
// packing with randomly turned items, keeping the densest pass. Items are
// shared with the caller and turned and moved in place; the caller reads
// the best pass from getResult, not from the items.
class Packing {
public:
    int32_t m_numX = 0;
    int32_t m_numY = 0;
    int32_t m_numZ = 0;
    int32_t m_layerSize = 0;
    Container m_container;
    std::vector<std::shared_ptr<PackItem>> m_items;
    int32_t m_curMaxZ = 0;
    int32_t m_curMaxY = 0;
    int32_t m_curMaxX = 0;
    int32_t m_packedCells = 0;
    std::vector<packResult_t> m_results;
    float m_bestFillRate = 0.0f;
    int32_t m_bestZ = 0;
    std::vector<itemBit16_t> m_segments;
    std::vector<packmaterial_t> m_materials;
    int32_t m_totalNum = 0;
    bool m_itemFailed = false;
    // 2 under any item of the best pass, 0 elsewhere; m_layerSize entries.
    std::vector<uint32_t> m_floorMap;
    PACKORDER m_packOrder = PACK_ORDER_COLUMNS;

    // The second argument has no effect. sortItems puts fixed items first,
    // then by material, larger grids, denser grids.
    Packing(std::vector<std::shared_ptr<PackItem>> items, float width, float depth, float height, float voxelSize,
            bool unused, bool sortItems);

    // All random turns come from this generator; the same seed gives the
    // same placements. Seeded from the system's random source otherwise.
    void setSeed(uint32_t seed) { m_rng.seed(seed); }

    // False when there is nothing to pack (no items, or no usable
    // container); true otherwise, also when items found no place.
    bool doPackZ0(int iterations, packProgressCallback callback, void* user);

    // The best pass, one entry per packed item in pack order. floorMap
    // and the packer's map are exchanged.
    const std::vector<packResult_t>& getResult(float& fillRate, float& height, std::vector<uint32_t>& floorMap,
                                               std::vector<packmaterial_t>& materials);
    const Container& getContainer() const { return m_container; }
    // Placed set cells over the box the current pass spans from the origin.
    float getFillRate() const;

    // Longest run of consecutive 1 bits of a 16-bit value.
    static int32_t longestRun(uint32_t v) { return oneCntMap()[v & 0xFFFFu]; }
    static const int32_t* oneCntMap();
    // A pass beats the best so far when denser, or as dense and lower.
    static bool isBetterPass(float fill, float bestFill, int32_t bestZ, int32_t curZ)
    {
        return fill > bestFill || (fill == bestFill && bestZ > curZ);
    }

    bool doSAPackZ0(int iterations, const std::vector<int>& order, i32Vec3_t& limits, PACKORDER kind,
                    packProgressCallback callback, void* user);
    bool doOnePackZ0(const std::vector<int>& order, int iteration, bool newTurns, const i32Vec3_t& limits,
                     PACKORDER kind, packProgressCallback callback, void* user);
    void initOneSoultion(const std::vector<int>& order);
    bool insertFixedItems(const std::vector<int>& order);
    int getStartPackItem(const std::vector<int>& order, bool fixedPlaced, int& startPos);
    bool packingSubZ0YX(const std::vector<int>& order, int start, int iteration, i32Vec3_t limits,
                        packProgressCallback callback, void* user);
    void createItemBit16Arr(const PackItem& item, PACKORDER kind);
    bool insertItemZ0YX(const std::vector<int>& order, int id, PackItem& item, const i32Vec3_t& limits);
    int isValidSubCPU(const PackItem& item, const i32Vec3_t& pos, PACKORDER kind) const;
    bool isInterLock(const std::vector<int>& order, int id, const PackItem& item, const i32Vec3_t& pos,
                     const std::vector<uint8_t>& freeDegree) const;
    static bool projectIntersect(const PackItem& item, const i32Vec3_t& pos, const PackItem& other);
    bool isAroundVoxel(const PackItem& item, int unused, const i32Vec3_t& pos, int otherId,
                       const PackItem& other) const;
    void setVoxelFlag(int id, const PackItem& item, const i32Vec3_t& pos, PACKORDER kind);
    void setReult(const std::vector<int>& order);
    void getContainZ0();

private:
    uint32_t nextRandom() { return m_rng(); }
    int randomInt(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(m_rng); }
    void turnAtRandom(PackItem& item);
    void report(packProgressCallback callback, void* user, float progress, int iteration, int itemNo) const;

    std::mt19937 m_rng;
};

} // namespace packing3D
