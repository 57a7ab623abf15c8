/*
 * Grids face boxes into cells and answers box queries from them. Set computes the boxes, picks the
 * grid's extent and cell counts and stores the live faces under the cells they touch;
 * getFacesInBox then walks the cells of a query box. Cells sit in a linear-probing table, where an
 * occupied slot holds the head and tail of a chain through the shared entry list. Queries depend
 * on the boxes, first cells and base pointer that Set records, so Set comes first.
 */
#include "core/SpatialHash.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <stdexcept>

#include "zrmesh/Parallel.h"

namespace zrrepair {

SpatialHashTable::SpatialHashTable() { m_slots.resize(256); }

void SpatialHashTable::clear()
{
    // Swapping with new vectors frees the old memory, which a plain clear would keep. The table
    // goes back to 256 slots rather than none, because findSlot masks with the size minus one.
    std::vector<Slot>(256).swap(m_slots);
    std::vector<Entry>().swap(m_entries);
    m_used = 0;
}

size_t SpatialHashTable::findSlot(const Point3i& cell) const
{
    // The mask works only for a power-of-two size, which 256 and doubling keep. The probe ends at
    // the cell's own slot or at the first free one, so a head of kNone tells the caller the cell
    // is absent; free slots must exist for the loop to end.
    size_t mask = m_slots.size() - 1;
    for (size_t i = Point3iHash()(cell) & mask;; i = (i + 1) & mask) {
        const Slot& slot = m_slots[i];
        if (slot.head == kNone || slot.cell == cell) {
            return i;
        }
    }
}

void SpatialHashTable::grow()
{
    std::vector<Slot> old(m_slots.size() * 2);
    // After the swap m_slots is the doubled, empty table. Slots move with their head and tail, so
    // the chains in m_entries need no change.
    old.swap(m_slots);
    for (const Slot& slot : old) {
        if (slot.head != kNone) {
            m_slots[findSlot(slot.cell)] = slot;
        }
    }
}

void SpatialHashTable::InsertObject(Face* face, const Point3i& cell)
{
    // Entry numbers must stay below kNone, which marks the end of a chain.
    if (m_entries.size() >= kNone - 1) {
        throw std::length_error("SpatialHashTable: too many entries");
    }
    // Kept at most half full so that probe runs stay short.
    if (2 * (m_used + 1) > m_slots.size()) {
        // With 256 slots this happens on the first insertion after 128 cells are in use. It comes
        // before the slot lookup below, as growing moves the slots.
        grow();
    }
    uint32_t entry = static_cast<uint32_t>(m_entries.size());
    m_entries.push_back(Entry{face, kNone});
    Slot& slot = m_slots[findSlot(cell)];
    if (slot.head == kNone) {
        slot.cell = cell;
        slot.head = entry;
        ++m_used;
    } else {
        // Linking behind the tail keeps a cell's faces in insertion order.
        m_entries[slot.tail].next = entry;
    }
    slot.tail = entry;
}

SpatialHashTable::CellFaces SpatialHashTable::getCell(const Point3i& cell) const
{
    return CellFaces(this, m_slots[findSlot(cell)].head);
}

void SpatialHashTable::BestDim(int64_t elems, const zrmesh::Vector3& size, Point3i& dims)
{
    assert(elems > 0);
    assert(size[0] >= 0.0);
    assert(size[1] >= 0.0);
    assert(size[2] >= 0.0);
    const double n = static_cast<double>(elems);
    const float nf = static_cast<float>(elems);
    // An axis no longer than a ten-thousandth of the diagonal counts as flat: it gets one cell and
    // stays out of the divisions below.
    const float eps = 1e-4f * size.length();
    const float sx = size.x;
    const float sy = size.y;
    const float sz = size.z;
    const bool lx = sx > eps;
    const bool ly = sy > eps;
    const bool lz = sz > eps;
    double cx = 1.0;
    double cy = 1.0;
    double cz = 1.0;
    if (lx && ly && lz) {
        // k is cells per unit of length: 1000 elements in a 40 x 20 x 10 box give k = 0.5 and
        // about 20 x 10 x 5 cells.
        double k = std::pow(n / (static_cast<double>(sx) * sy * sz), 1.0 / 3.0);
        cx = sx * k;
        cy = sy * k;
        cz = sz * k;
    } else if (lx && ly) {
        // 400 elements on a 40 x 10 sheet give 40 and 10 cells.
        cx = std::sqrt(nf * sx / sy);
        cy = std::sqrt(nf * sy / sx);
    } else if (lx && lz) {
        cx = std::sqrt(nf * sx / sz);
        cz = std::sqrt(nf * sz / sx);
    } else if (ly && lz) {
        cy = std::sqrt(nf * sy / sz);
        cz = std::sqrt(nf * sz / sy);
    } else if (lx) {
        cx = n;
    } else if (ly) {
        cy = n;
    } else if (lz) {
        cz = n;
    }
    // Capped before the cast, since converting a double beyond the int32_t range is undefined.
    auto count = [](double c) { return std::max<int32_t>(1, static_cast<int32_t>(std::min(c, 2147483647.0))); };
    dims = Point3i(count(cx), count(cy), count(cz));
}

int32_t SpatialHashTable::cellOf(float value, int axis) const
{
    return cellIndex(value, m_box.min[static_cast<size_t>(axis)], m_cellSize[static_cast<size_t>(axis)]);
}

bool SpatialHashTable::Set(std::vector<Face>& faces, const Coords& coords, const zrmesh::AABB& box)
{
    clear();
    m_faceBoxes.assign(faces.size(), FaceBox());
    m_firstCells.assign(faces.size(), Point3i());
    m_faceBase = faces.data();
    if (faces.empty()) {
        return false;
    }
    zrmesh::parallelRanges(faces.size(), 4096, [&](size_t first, size_t last) {
        for (size_t i = first; i < last; ++i) {
            m_faceBoxes[i] = faces[i].calBox(coords);
        }
    });
    if (!gridBox(
            m_faceBoxes.size(), [&](size_t i) -> const FaceBox& { return m_faceBoxes[i]; }, box, m_box)) {
        return false;
    }
    m_boxSize = m_box.max - m_box.min;
    BestDim(static_cast<int64_t>(faces.size()), m_boxSize, m_size);
    assert((m_size.x > 0) && (m_size.y > 0) && (m_size.z > 0));
    m_cellSize = zrmesh::Vector3(m_boxSize.x / static_cast<float>(m_size.x), m_boxSize.y / static_cast<float>(m_size.y),
                                 m_boxSize.z / static_cast<float>(m_size.z));
    // One thread fills the table, as InsertObject changes shared state; faces therefore enter each
    // chain in ascending order.
    for (size_t i = 0; i < faces.size(); ++i) {
        if (faces[i].isDeleted()) {
            continue;
        }
        const FaceBox& b = m_faceBoxes[i];
        const Point3i lo(cellOf(b.boxMin.x, 0), cellOf(b.boxMin.y, 1), cellOf(b.boxMin.z, 2));
        const Point3i hi(cellOf(b.boxMax.x, 0), cellOf(b.boxMax.y, 1), cellOf(b.boxMax.z, 2));
        m_firstCells[i] = lo;
        for (int32_t x = lo.x; x <= hi.x; ++x) {
            for (int32_t y = lo.y; y <= hi.y; ++y) {
                for (int32_t z = lo.z; z <= hi.z; ++z) {
                    InsertObject(&faces[i], Point3i(x, y, z));
                }
            }
        }
    }
    return true;
}

size_t SpatialHashTable::getFacesInBox(const FaceBox& box, int64_t after, std::vector<Face*>& out) const
{
    out.clear();
    const Point3i lo(std::max(0, cellOf(box.boxMin.x, 0)), std::max(0, cellOf(box.boxMin.y, 1)),
                     std::max(0, cellOf(box.boxMin.z, 2)));
    const Point3i hi(std::min(m_size.x - 1, cellOf(box.boxMax.x, 0)), std::min(m_size.y - 1, cellOf(box.boxMax.y, 1)),
                     std::min(m_size.z - 1, cellOf(box.boxMax.z, 2)));
    if (lo.x > hi.x || lo.y > hi.y || lo.z > hi.z) {
        return 0;
    }
    for (int32_t x = lo.x; x <= hi.x; ++x) {
        for (int32_t y = lo.y; y <= hi.y; ++y) {
            for (int32_t z = lo.z; z <= hi.z; ++z) {
                for (Face* face : getCell(Point3i(x, y, z))) {
                    const size_t id = static_cast<size_t>(face - m_faceBase);
                    // With a face's own index as `after`, queries over all faces meet each pair
                    // once; -1 leaves none out.
                    if (static_cast<int64_t>(id) <= after) {
                        continue;
                    }
                    // A face spans a block of cells; it is taken in the first
                    // cell that both blocks share, so once, without marks on
                    // the faces (queries run on several threads).
                    const Point3i& first = m_firstCells[id];
                    // For a query block starting at x = 3, a face starting at 1 is taken at 3 and
                    // one starting at 5 at 5.
                    if (x != std::max(lo.x, first.x) || y != std::max(lo.y, first.y) ||
                        z != std::max(lo.z, first.z)) {
                        continue;
                    }
                    if (box.overlaps(m_faceBoxes[id])) {
                        out.push_back(face);
                    }
                }
            }
        }
    }
    return out.size();
}

} // namespace zrrepair
