/*
 * Places voxel items on a container's floor by scanning positions and keeps the pass judged best.
 * doPackZ0 picks the items that take part; doOnePackZ0 clears the container, places the fixed
 * items and leaves the free ones to packingSubZ0YX, which accepts a position after material, clash
 * and interlock tests. The container's cells name their owner by its place in the order list, not
 * by its index in m_items, so one list must serve a whole pass. setReult copies a pass out before
 * the next one changes the items.
 */
#include "packing3D/Packing.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>

namespace packing3D {

namespace {

// Gives the longest run of set bits in a 16-bit value, not their number: 0x3B has runs of 2 and 3
// and yields 3. Any value but 0 yields at least 1.
std::array<int32_t, 65536> makeOneCntMap()
{
    std::array<int32_t, 65536> table{};
    for (uint32_t v = 1; v < 65536; ++v) {
        int best = 0, run = 0;
        for (int b = 0; b < 16; ++b) {
            run = (v >> b) & 1u ? run + 1 : 0;
            best = std::max(best, run);
        }
        table[v] = best;
    }
    return table;
}

// n occupied bytes p[0], p[stride], ... as a mask, byte k in bit 15 - k.
inline uint32_t gatherBits(const uint8_t* p, int64_t stride, int n)
{
    uint32_t mask = 0;
    for (int k = 0; k < n; ++k) {
        mask |= uint32_t(p[k * stride] != 0) << (15 - k);
    }
    return mask;
}

uint32_t randomSeed()
{
    try {
        return std::random_device{}();
    } catch (...) {
        return uint32_t(std::chrono::steady_clock::now().time_since_epoch().count());
    }
}

// Fixed items must lead because insertFixedItems stops at the first free one. After that,
// materials stay together, and a larger wordCount goes before a smaller one within a material.
bool packsBefore(const std::shared_ptr<PackItem>& a, const std::shared_ptr<PackItem>& b)
{
    if (a->isFixed != b->isFixed) {
        return a->isFixed;
    }
    if (a->material != b->material) {
        return a->material < b->material;
    }
    if (a->wordCount != b->wordCount) {
        return a->wordCount > b->wordCount;
    }
    if (a->fillRate != b->fillRate) {
        return a->fillRate > b->fillRate;
    }
    return a->rotAngle * a->rotAxis * 360 > b->rotAngle * b->rotAxis * 360;
}

// The cells of a mm place, truncated toward zero.
i32Vec3_t cellsOf(const zrmesh::Vector3& mm, float voxelSize)
{
    return {int32_t(mm.x / voxelSize), int32_t(mm.y / voxelSize), int32_t(mm.z / voxelSize)};
}

} // namespace

const int32_t* Packing::oneCntMap()
{
    // Built once, before any thread can read it.
    static const std::array<int32_t, 65536> table = makeOneCntMap();
    return table.data();
}

Packing::Packing(std::vector<std::shared_ptr<PackItem>> items, float width, float depth, float height,
                 float voxelSize, bool, bool sortItems)
    : m_container(width, depth, height, voxelSize), m_items(std::move(items)), m_rng(randomSeed())
{
    m_numX = m_container.numX;
    m_numY = m_container.numY;
    m_numZ = m_container.numZ;
    m_layerSize = m_container.usable() ? m_container.layerSize() : 0;
    oneCntMap();
    m_packOrder = PACK_ORDER_COLUMNS;
    // Null entries must go before the sort, as packsBefore and the later passes dereference the
    // pointers.
    m_items.erase(std::remove(m_items.begin(), m_items.end(), nullptr), m_items.end());
    if (sortItems) {
        std::sort(m_items.begin(), m_items.end(), packsBefore);
    }
}

void Packing::report(packProgressCallback callback, void* user, float progress, int iteration, int itemNo) const
{
    if (callback != nullptr) {
        packProgress_t p;
        p.progress = progress;
        p.iteration = iteration;
        p.itemNo = itemNo;
        callback(p, user);
    }
}

// Measures against the box from the origin to the current extents, not the container: 600 packed
// cells in a 10 x 20 x 5 box give 0.6. An empty box gives 0 instead of a division by zero.
float Packing::getFillRate() const
{
    const int64_t box = int64_t(m_curMaxY) * m_curMaxX * m_curMaxZ;
    return box > 0 ? float(m_packedCells) / float(box) : 0.0f;
}

// Returns false only when there is nothing to pack or no usable container, not when items find no
// place. A negative packPos marks an item left outside. Items set aside here do not enter the
// order list, so they get no entry in the results.
bool Packing::doPackZ0(int iterations, packProgressCallback callback, void* user)
{
    m_packOrder = PACK_ORDER_COLUMNS;
    if (m_items.empty() || std::max({m_numX, m_numY, m_numZ}) <= 0 || !m_container.usable()) {
        return false;
    }
    m_floorMap.assign(size_t(m_layerSize), 0u);
    const int m = std::max({m_numX, m_numY, m_numZ});
    std::vector<int> order;
    for (size_t i = 0; i < m_items.size(); ++i) {
        PackItem& item = *m_items[i];
        std::printf("item----x=%d--y=%d---z=%d, xyz=%d freeType=%d  fillrate=%f\n", item.sizeX, item.sizeY,
                    item.sizeZ, int(item.wordCount), item.freeDegreeKinds, double(item.fillRate));
        // The longest container side is the limit because a turn may bring a long side there: in
        // 200 x 200 x 100 a 30 x 30 x 150 item stays if it may turn about X or Y. Otherwise its
        // height cannot change and 150 is too tall.
        const bool tooLarge = item.sizeX > m || item.sizeY > m || item.sizeZ > m;
        const bool tooTall = item.rotEnableX == 0 && item.rotEnableY == 0 && item.sizeZ > m_numZ;
        if (tooLarge || tooTall) {
            item.packPos = {-10 - item.sizeX, -10 - int32_t(i) - item.sizeY, 0};
        } else {
            order.push_back(int(i));
        }
    }
    i32Vec3_t limits{m_numX, m_numY, m_numZ};
    const int n = int(order.size());
    if (iterations < 2) {
        m_totalNum = n;
        doOnePackZ0(order, 0, true, limits, PACK_ORDER_COLUMNS, callback, user);
        setReult(order);
        m_bestFillRate = getFillRate();
        m_bestZ = m_curMaxZ;
    } else {
        // Pass numbers run 0, 2, 3 up to iterations, hence one share more. With 4 iterations and
        // 10 items the total is 50, and the last item reports 49 / 50.
        m_totalNum = (iterations + 1) * n;
        doSAPackZ0(iterations, order, limits, PACK_ORDER_COLUMNS, callback, user);
    }
    report(callback, user, 1.0f, iterations, n);
    std::fflush(stdout);
    return true;
}

// The first pass takes the items as they stand; later ones turn them at random from where the pass
// before left them, better or not. A better pass is copied to m_results at once, and one in which
// packingSubZ0YX gave up on no item ends the search.
bool Packing::doSAPackZ0(int iterations, const std::vector<int>& order, i32Vec3_t& limits, PACKORDER kind,
                         packProgressCallback callback, void* user)
{
    const std::vector<int> working = order;
    m_bestFillRate = 0.0f;
    float current = 0.0f;
    for (int t = 0; t < iterations; ++t) {
        if (t == 0) {
            doOnePackZ0(order, 0, false, limits, kind, callback, user);
        } else {
            doOnePackZ0(working, t + 1, true, limits, kind, callback, user);
        }
        const float f = getFillRate();
        std::printf("[PackPro] ------it =  %d packing---- fillrate=%f curFillrate=%f bestz=%d--curXYZ = %d %d %d -\n",
                    t, double(f), double(current), m_bestZ, m_curMaxX, m_curMaxY, m_curMaxZ);
        if (isBetterPass(f, m_bestFillRate, m_bestZ, m_curMaxZ)) {
            setReult(working);
            m_bestFillRate = f;
            m_bestZ = m_curMaxZ;
            if (!m_itemFailed) {
                break;
            }
            current = f;
        }
    }
    // No pass placed anything: hand out the last one, so every item of
    // the order still has an entry.
    if (m_results.size() != working.size()) {
        setReult(working);
    }
    std::printf("[PackPro] ------ bestFillRate = %f ----z=%d\n", double(m_bestFillRate), m_curMaxZ);
    return true;
}

// Clears the counters first, since setVoxelFlag adds to them. Turns come before the projections,
// which must match the turned sizes or projectIntersect answers false, and fixed items are marked
// before free ones so that these fit around them.
bool Packing::doOnePackZ0(const std::vector<int>& order, int iteration, bool newTurns, const i32Vec3_t& limits,
                          PACKORDER, packProgressCallback callback, void* user)
{
    m_packedCells = 0;
    m_container.reset();
    m_curMaxX = m_curMaxY = m_curMaxZ = 0;
    m_itemFailed = false;
    if (newTurns) {
        initOneSoultion(order);
    }
    for (int i : order) {
        m_items[size_t(i)]->getPackItemXYZProject();
    }
    const bool fixedPlaced = insertFixedItems(order);
    int startPos = 0;
    const int start = getStartPackItem(order, fixedPlaced, startPos);
    std::printf("totalNum: %i, itemListSize: %i\n", m_totalNum, int(order.size()));
    if (start >= 0 && start < int(order.size())) {
        const auto t0 = std::chrono::steady_clock::now();
        packingSubZ0YX(order, start, iteration, limits, callback, user);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        std::printf("[Packing] ------- end one pack time = %.1f ms\n", ms);
    } else {
        // Reached when no free item fits or getStartPackItem has just placed the last one; with
        // the extents of the whole container, getFillRate divides by its full volume.
        m_curMaxX = m_numX;
        m_curMaxY = m_numY;
        m_curMaxZ = m_numZ;
    }
    return true;
}

void Packing::initOneSoultion(const std::vector<int>& order)
{
    for (int i : order) {
        PackItem& item = *m_items[size_t(i)];
        if (!item.isFixed) {
            turnAtRandom(item);
        }
    }
}

// Draws an axis and an angle, then adjusts them. If one side is clearly long, a draw that could
// leave or bring it upright is mostly replaced by a quarter turn that lays it down or keeps it
// lying. Then the axis is moved to one the item may turn about. A turn refused for lack of room
// leaves the item as it was.
void Packing::turnAtRandom(PackItem& item)
{
    const uint32_t a = nextRandom();
    const bool enX = item.rotEnableX != 0, enY = item.rotEnableY != 0, enZ = item.rotEnableZ != 0;
    if (!enX && !enY && !enZ) {
        return;
    }
    nextRandom();
    const int k = randomInt(1, 3);
    const uint32_t c = nextRandom();
    int axis = int(a % 3);
    const int pct = int(c % 100);
    const int sx = item.sizeX, sy = item.sizeY, sz = item.sizeZ;
    const int sx12 = int(1.2 * sx), sy12 = int(1.2 * sy), sz12 = int(1.2 * sz);
    auto quarter = [&] { return (nextRandom() & 1u) != 0 ? 90 : 270; };
    int angle = 0;
    // For 10 x 10 x 30 the z side counts as long, since 30 exceeds int(1.2 * 10) = 12. A turn
    // about Z would keep it standing, and pct <= 79 replaces that draw for 80 of the 100 values.
    if (sz > sx12 && sz > sy12) {
        // Tall: mostly laid down.
        if (axis == 2 && pct <= 79 && (enX || enY)) {
            axis = int(nextRandom() % 2);
            angle = quarter();
        }
    } else if (sy > sx12 && sy > sz12) {
        if (axis == 0 && pct <= 79 && (enY || enZ)) {
            axis = 1 + int(nextRandom() % 2);
            angle = quarter();
        }
    } else if (sx > sy12) {
        if (axis == 1 && pct <= 79 && (enX || enZ)) {
            axis = nextRandom() % 2 == 0 ? 2 : 0;
            angle = quarter();
        }
    }
    if (angle == 0) {
        angle = 90 * k;
    }
    if (enX && !enY && !enZ) {
        axis = 0;
    } else if (!enX && enY && !enZ) {
        axis = 1;
    } else if (enX && !enY && enZ && axis == 1) {
        axis = nextRandom() % 2 == 0 ? 2 : 0;
    } else if (enX && enY && !enZ && axis == 2) {
        axis = nextRandom() % 2 == 0 ? 1 : 0;
    } else if (!enX && enY && enZ && axis == 0) {
        axis = nextRandom() % 2 == 1 ? 1 : 2;
    } else if (!enX && !enY && enZ) {
        axis = 2;
        if (pct <= 9 && angle == 180 && sx > sy) {
            angle = quarter();
        }
    }
    item.rotate(Voxel::ROT_AXIS(axis), angle, m_numX, m_numY, m_numZ);
}

// Stops at the first free item, so fixed ones must lead the list. Their places are taken as given,
// without the tests that free items go through; the position in the list serves as owner id.
bool Packing::insertFixedItems(const std::vector<int>& order)
{
    bool marked = false;
    for (size_t p = 0; p < order.size(); ++p) {
        PackItem& item = *m_items[size_t(order[p])];
        if (!item.isFixed) {
            break;
        }
        const i32Vec3_t pos = cellsOf(item.fixedPos, m_container.voxelSize);
        setVoxelFlag(int(p), item, pos, m_packOrder);
        item.packPos = pos;
        marked = true;
    }
    return marked;
}

// Returns the list position where packingSubZ0YX goes on, or -1 if no free item fits as turned.
// Without fixed items the first that fits goes straight to the origin, where nothing can be in its
// way, and the search starts one further.
int Packing::getStartPackItem(const std::vector<int>& order, bool fixedPlaced, int& startPos)
{
    const float v = m_container.voxelSize;
    for (size_t p = 0; p < order.size(); ++p) {
        PackItem& item = *m_items[size_t(order[p])];
        if (item.isFixed) {
            continue;
        }
        if (item.sizeX > m_numX || item.sizeY > m_numY || item.sizeZ > m_numZ) {
            // Parks the item outside for this pass. With voxelSize 0.5 and sizeX 20, x is -100 -
            // 20 = -120 cells, so the item ends 50 mm short of the container.
            item.packPos = {int32_t(-50.0f / v - float(item.sizeX)), int32_t(-10.0f / v - float(p) - float(item.sizeY)),
                            0};
            continue;
        }
        startPos = int(p);
        if (fixedPlaced) {
            return int(p);
        }
        item.packPos = {0, 0, 0};
        setVoxelFlag(int(p), item, item.packPos, m_packOrder);
        return int(p) + 1;
    }
    return -1;
}

bool Packing::packingSubZ0YX(const std::vector<int>& order, int start, int iteration, i32Vec3_t limits,
                             packProgressCallback callback, void* user)
{
    const float v = m_container.voxelSize;
    const int n = int(order.size());
    int retries = 0;
    for (int p = start; p < n;) {
        PackItem& item = *m_items[size_t(order[size_t(p)])];
        if (item.isFixed) {
            ++p;
            continue;
        }
        createItemBit16Arr(item, PACK_ORDER_Y);
        if (!insertItemZ0YX(order, p, item, limits)) {
            // The loop comes round with the same p, so that createItemBit16Arr rebuilds the runs
            // for the new turn. Values 0, 1 and 2 of retries allow three turns, four searches in
            // all; a refused turn counts too, so the loop ends.
            if (p > 0 && retries <= 2) {
                // Try the next quarter turn about Z at the same position.
                if (item.rotate(Voxel::ROT_Z, 90, m_numX, m_numY, m_numZ)) {
                    item.getPackItemXYZProject();
                }
                ++retries;
                continue;
            }
            item.packPos = {int32_t(-50.0f / v - float(item.sizeX)), int32_t(-10.0f / v - float(item.sizeY)), 0};
            m_itemFailed = true;
        }
        report(callback, user, float(n * iteration + p) / float(m_totalNum), iteration, p + 1);
        retries = 0;
        ++p;
    }
    return true;
}

// Cuts the item into runs of up to 16 cells along y, which isValidSubCPU compares in one step. A
// sizeY of 40 gives runs of 16, 16 and 8; cells 0 and 2 of a run give mask 0xA000, the bit order
// of gatherBits. Runs without a set cell are dropped.
void Packing::createItemBit16Arr(const PackItem& item, PACKORDER)
{
    // Runs along y, read straight from the x-fastest grid.
    m_segments.clear();
    const int sy = item.sizeY;
    const int whole = sy / 16 * 16;
    for (int z = 0; z < item.sizeZ; ++z) {
        for (int x = 0; x < item.sizeX; ++x) {
            auto addRun = [&](int y0, int cells) {
                uint32_t mask = 0;
                for (int k = 0; k < cells; ++k) {
                    if (item.isSet(item.indexOf(x, y0 + k, z))) {
                        mask |= 0x8000u >> k;
                    }
                }
                if (mask != 0) {
                    itemBit16_t s;
                    s.cellNum = cells;
                    s.mask = mask;
                    // Built with the container's strides, so adding the flat index of a position
                    // gives the run's first container cell.
                    s.offset = x + y0 * m_numX + z * m_layerSize;
                    m_segments.push_back(s);
                }
            };
            int y0 = 0;
            for (; y0 + 16 <= whole; y0 += 16) {
                addRun(y0, 16);
            }
            if (sy % 16 != 0) {
                addRun(y0, sy % 16);
            }
        }
    }
    // The most contiguous runs reject a taken place soonest.
    const int32_t* table = oneCntMap();
    std::sort(m_segments.begin(), m_segments.end(), [table](const itemBit16_t& a, const itemBit16_t& b) {
        if (table[a.mask] != table[b.mask]) {
            return table[a.mask] > table[b.mask];
        }
        if (a.cellNum != b.cellNum) {
            return a.cellNum > b.cellNum;
        }
        return a.offset < b.offset;
    });
}

// Takes the first position that passes, with y running fastest, so items gather at low x. The loop
// bounds keep the item's box inside the container, which the clash and interlock tests rely on
// when indexing cells. m_segments must already hold this item in its present turn.
bool Packing::insertItemZ0YX(const std::vector<int>& order, int id, PackItem& item, const i32Vec3_t& limits)
{
    // A grid taller than the container has no place on its floor.
    if (limits.x <= 0 || item.sizeZ > m_numZ) {
        return false;
    }
    for (int x = 0; x + item.sizeX <= limits.x && x + item.sizeX <= m_numX; ++x) {
        for (int y = 0; y + item.sizeY <= limits.y && y + item.sizeY <= m_numY; ++y) {
            // Bits 4 to 7 of a cell word are matched with the low four bits of the material, and 0
            // suits any item: the word 0x00050031 lets material 3 or 19 go on, but not 4.
            const uint32_t m = (m_container.cellWords[m_container.indexOf(x, y, 0)] >> 4) & 0xFu;
            if (m != 0 && m != (uint32_t(item.material) & 0xFu)) {
                continue;
            }
            const i32Vec3_t pos{x, y, 0};
            if (isValidSubCPU(item, pos, PACK_ORDER_Y) != 0) {
                continue;
            }
            if (isInterLock(order, id, item, pos, item.freeDegree)) {
                continue;
            }
            setVoxelFlag(id, item, pos, PACK_ORDER_Y);
            item.packPos = pos;
            return true;
        }
    }
    return false;
}

// Returns 0 for a free place, else the longest clashing stretch of the first run that hits, not
// the whole overlap. Mask 0xA000 over taken cells 0x3000 leaves 0x2000 and returns 1. The stride
// must be m_numX, one step in y, because the runs were built along y.
int Packing::isValidSubCPU(const PackItem&, const i32Vec3_t& pos, PACKORDER kind) const
{
    const int64_t base = pos.x + int64_t(pos.y) * m_numX + int64_t(pos.z) * m_layerSize;
    const int64_t stride = kind == 1 || kind == 2 ? m_numX : 1;
    const uint8_t* cells = m_container.occupied.data();
    const int32_t* table = oneCntMap();
    for (const itemBit16_t& s : m_segments) {
        if (s.cellNum < 1 || s.cellNum > 16) {
            continue;
        }
        const uint32_t clash = gatherBits(cells + base + s.offset, stride, s.cellNum) & s.mask;
        if (clash != 0 && table[clash] > 0) {
            return table[clash];
        }
    }
    return 0;
}

// Tells whether an item that clashes with nobody is still hooked into a neighbour. Foreign cells
// inside its box are grouped by the freeDegree class of the item cell they fall in, and a
// neighbour met in two classes counts at once. The others count if they overlap in all three
// projections and also reach past the item's box.
bool Packing::isInterLock(const std::vector<int>& order, int id, const PackItem& item, const i32Vec3_t& pos,
                          const std::vector<uint8_t>& freeDegree) const
{
    const size_t n = order.size();
    std::vector<int> classOf(n, -1);
    std::vector<int> seen(n, 0);
    if (id >= 0 && size_t(id) < n) {
        seen[size_t(id)] = -1;
    }
    std::vector<int> occupants;
    // If freeDegree does not match the grid, empty cells share class 0 and the projection and
    // surround tests decide.
    const bool haveDegrees = int64_t(freeDegree.size()) == item.cellCount();
    int64_t local = 0;
    for (int z = 0; z < item.sizeZ; ++z) {
        for (int y = 0; y < item.sizeY; ++y) {
            const uint32_t* row = &m_container.cellWords[m_container.indexOf(pos.x, pos.y + y, pos.z + z)];
            for (int x = 0; x < item.sizeX; ++x, ++local) {
                const uint32_t w = row[x];
                if ((w & 1u) == 0) {
                    continue;
                }
                const int d = haveDegrees ? freeDegree[size_t(local)] : (item.isSet(local) ? 128 : 0);
                if (d == Voxel::SET_CELL_DEGREE) {
                    continue;
                }
                const size_t o = w >> 16;
                if (o >= n) {
                    continue;
                }
                if (classOf[o] == -1) {
                    classOf[o] = d;
                } else if (classOf[o] != d) {
                    return true;
                }
                if (seen[o] == 0) {
                    occupants.push_back(int(o));
                    seen[o] = 1;
                }
            }
        }
    }
    occupants.erase(std::remove_if(occupants.begin(), occupants.end(),
                                   [&](int o) { return !projectIntersect(item, pos, *m_items[size_t(order[size_t(o)])]); }),
                    occupants.end());
    for (int o : occupants) {
        const PackItem& other = *m_items[size_t(order[size_t(o)])];
        if (other.packPos.x >= 0 && other.packPos.y >= 0 && isAroundVoxel(item, 0, pos, o, other)) {
            return true;
        }
    }
    return false;
}

// Looks only where the two boxes overlap and needs a shared filled cell in each of the three
// projections. For x 5, sizeX 10 against x 12, sizeX 6 the overlap is 12 to 14, or 7 to 9 and 0 to
// 2 in local cells. Projections that do not match the grid's sizes give false.
bool Packing::projectIntersect(const PackItem& item, const i32Vec3_t& pos, const PackItem& other)
{
    const i32Vec3_t& op = other.packPos;
    const int x0 = std::max(pos.x, op.x), x1 = std::min(pos.x + item.sizeX, op.x + other.sizeX);
    const int y0 = std::max(pos.y, op.y), y1 = std::min(pos.y + item.sizeY, op.y + other.sizeY);
    const int z0 = std::max(pos.z, op.z), z1 = std::min(pos.z + item.sizeZ, op.z + other.sizeZ);
    if (x0 >= x1 || y0 >= y1 || z0 >= z1) {
        return false;
    }
    auto sized = [](const PackItem& i) {
        return i.xyProject.size() == size_t(i.sizeX) * i.sizeY && i.yzProject.size() == size_t(i.sizeY) * i.sizeZ &&
               i.xzProject.size() == size_t(i.sizeX) * i.sizeZ;
    };
    if (!sized(item) || !sized(other)) {
        return false;
    }
    // Each projection in its own item's local coordinates.
    auto meets = [](int a0, int a1, int b0, int b1, auto both) {
        for (int b = b0; b < b1; ++b) {
            for (int a = a0; a < a1; ++a) {
                if (both(a, b)) {
                    return true;
                }
            }
        }
        return false;
    };
    const bool xy = meets(x0, x1, y0, y1, [&](int x, int y) {
        return item.xyProject[size_t(x - pos.x) + size_t(y - pos.y) * item.sizeX] != 0 &&
               other.xyProject[size_t(x - op.x) + size_t(y - op.y) * other.sizeX] != 0;
    });
    if (!xy) {
        return false;
    }
    const bool yz = meets(y0, y1, z0, z1, [&](int y, int z) {
        return item.yzProject[size_t(y - pos.y) + size_t(z - pos.z) * item.sizeY] != 0 &&
               other.yzProject[size_t(y - op.y) + size_t(z - op.z) * other.sizeY] != 0;
    });
    if (!yz) {
        return false;
    }
    return meets(z0, z1, x0, x1, [&](int z, int x) {
        return item.xzProject[size_t(z - pos.z) + size_t(x - pos.x) * item.sizeZ] != 0 &&
               other.xzProject[size_t(z - op.z) + size_t(x - op.x) * other.sizeZ] != 0;
    });
}

// True if the other item owns a cell directly beside, below or above the item's box; diagonal
// cells are not looked at. With the item at x 10, sizeX 5 and the other at x 8, sizeX 10, the x
// zones are 8 to 9 and 15 to 17.
bool Packing::isAroundVoxel(const PackItem& item, int, const i32Vec3_t& pos, int otherId,
                            const PackItem& other) const
{
    const int cx = pos.x, cy = pos.y, cz = pos.z, sx = item.sizeX, sy = item.sizeY, sz = item.sizeZ;
    const int ox = other.packPos.x, oy = other.packPos.y, oz = other.packPos.z;
    const int osx = other.sizeX, osy = other.sizeY, osz = other.sizeZ;
    // Cells outside the container hold nobody.
    auto holds = [&](int x0, int x1, int y0, int y1, int z0, int z1) {
        x0 = std::max(x0, 0), y0 = std::max(y0, 0), z0 = std::max(z0, 0);
        x1 = std::min(x1, m_numX), y1 = std::min(y1, m_numY), z1 = std::min(z1, m_numZ);
        for (int z = z0; z < z1; ++z) {
            for (int y = y0; y < y1; ++y) {
                const uint32_t* row = &m_container.cellWords[m_container.indexOf(0, y, z)];
                for (int x = x0; x < x1; ++x) {
                    if ((row[x] & 1u) != 0 && int(row[x] >> 16) == otherId) {
                        return true;
                    }
                }
            }
        }
        return false;
    };
    if (osz > 0) {
        if (holds(ox, cx, cy, cy + sy, oz, oz + osz) || holds(cx + sx, ox + osx, cy, cy + sy, oz, oz + osz) ||
            holds(cx, cx + sx, oy, cy, oz, oz + osz) || holds(cx, cx + sx, cy + sy, oy + osy, oz, oz + osz)) {
            return true;
        }
    }
    return holds(cx, cx + sx, cy, cy + sy, oz, cz) || holds(cx, cx + sx, cy, cy + sy, cz + sz, oz + osz);
}

// Extents and packed cells grow together here, so a placed item must pass through once per pass
// for getFillRate to agree with the container.
void Packing::setVoxelFlag(int id, const PackItem& item, const i32Vec3_t& pos, PACKORDER)
{
    m_curMaxZ = std::max(m_curMaxZ, pos.z + item.sizeZ);
    m_curMaxY = std::max(m_curMaxY, pos.y + item.sizeY);
    m_curMaxX = std::max(m_curMaxX, pos.x + item.sizeX);
    m_packedCells += item.bitCount;
    m_container.mark(id, item, pos);
}

// Converts cells to mm and copies place and matrix into m_results, so the next pass may move and
// turn the items freely. Entries follow the order list.
void Packing::setReult(const std::vector<int>& order)
{
    const float v = m_container.voxelSize;
    m_results.resize(order.size());
    for (size_t i = 0; i < order.size(); ++i) {
        const PackItem& item = *m_items[size_t(order[i])];
        packResult_t& r = m_results[i];
        r.itemId = int32_t(item.itemId);
        r.x = float(item.packPos.x) * v;
        r.y = float(item.packPos.y) * v;
        r.z = float(item.packPos.z) * v;
        if ((item.packPos.x < 0 || item.packPos.y < 0) &&
            (float(item.sizeX) * v + float(item.packPos.x) > -1.0f ||
             float(item.sizeY) * v + float(item.packPos.y) > -1.0f)) {
            r.x = -float(item.sizeX + 1) * v;
            r.y = -float(item.sizeY + 1) * v;
        }
        std::copy(item.totalRotMatrix.ptr(), item.totalRotMatrix.ptr() + 16, r.matrix);
        if (r.x < 0.0f || r.y < 0.0f) {
            std::printf("........ out of platform item = %d\n", int(i));
        }
    }
    getContainZ0();
}

// Marks each floor column in which a placed item has a set cell at any height, since z is ignored.
// It reads the current packPos values, so it has to run before the next pass changes them.
void Packing::getContainZ0()
{
    std::vector<uint32_t> map(size_t(m_layerSize), 0u);
    for (const std::shared_ptr<PackItem>& p : m_items) {
        const PackItem& item = *p;
        const i32Vec3_t& at = item.packPos;
        if (at.x < 0 || at.y < 0 || at.z > 0) {
            continue;
        }
        item.forEachSetCell([&](int x, int y, int, int64_t) {
            if (at.x + x < m_numX && at.y + y < m_numY) {
                map[size_t(at.y + y) * size_t(m_numX) + size_t(at.x + x)] = 2u;
            }
        });
    }
    m_floorMap.swap(map);
}

// The floor map is swapped, not copied: m_floorMap then holds what the caller passed in, so fetch
// it once per packing run. The returned list is the member itself and changes with the next
// doPackZ0.
const std::vector<packResult_t>& Packing::getResult(float& fillRate, float& height, std::vector<uint32_t>& floorMap,
                                                    std::vector<packmaterial_t>& materials)
{
    fillRate = m_bestFillRate;
    height = float(m_bestZ) * m_container.voxelSize;
    if (&materials != &m_materials) {
        materials = m_materials;
    }
    floorMap.swap(m_floorMap);
    return m_results;
}

} // namespace packing3D
