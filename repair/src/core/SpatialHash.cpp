#include "core/SpatialHash.h"

#include <cassert>
#include <cmath>
#include <stdexcept>

namespace zrrepair {

SpatialHashTable::SpatialHashTable() { m_slots.resize(256); }

void SpatialHashTable::clear()
{
    std::vector<Slot>(256).swap(m_slots);
    std::vector<Entry>().swap(m_entries);
    m_used = 0;
}

size_t SpatialHashTable::findSlot(const Point3i& cell) const
{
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
    old.swap(m_slots);
    for (const Slot& slot : old) {
        if (slot.head != kNone) {
            m_slots[findSlot(slot.cell)] = slot;
        }
    }
}

void SpatialHashTable::InsertObject(Face* face, const Point3i& cell)
{
    if (m_entries.size() >= kNone - 1) {
        throw std::length_error("SpatialHashTable: too many entries");
    }
    // Kept at most half full so that probe runs stay short.
    if (2 * (m_used + 1) > m_slots.size()) {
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
        double k = std::pow(n / (static_cast<double>(sx) * sy * sz), 1.0 / 3.0);
        cx = sx * k;
        cy = sy * k;
        cz = sz * k;
    } else if (lx && ly) {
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
    auto count = [](double c) { return std::max<int32_t>(1, static_cast<int32_t>(std::min(c, 2147483647.0))); };
    dims = Point3i(count(cx), count(cy), count(cz));
}

} // namespace zrrepair
