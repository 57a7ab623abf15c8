#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Face.h"
#include "zrmesh/AABB.h"
#include "zrmesh/Parallel.h"
#include "zrmesh/Vector3.h"

namespace zrrepair {

// An integer grid cell.
struct Point3i {
    int32_t x = 0;
    int32_t y = 0;
    int32_t z = 0;

    Point3i() = default;
    Point3i(int32_t cx, int32_t cy, int32_t cz) : x(cx), y(cy), z(cz) {}
    bool operator==(const Point3i& o) const { return x == o.x && y == o.y && z == o.z; }
    bool operator!=(const Point3i& o) const { return !(*this == o); }
};

struct Point3iHash {
    size_t operator()(const Point3i& p) const
    {
        uint64_t h = (static_cast<uint64_t>(static_cast<int64_t>(p.x)) * 73856093u) ^
                     (static_cast<uint64_t>(static_cast<int64_t>(p.y)) * 19349663u) ^
                     (static_cast<uint64_t>(static_cast<int64_t>(p.z)) * 83492791u);
        return static_cast<size_t>(h);
    }
};

// Faces stored per grid cell, a face once in every cell its box touches.
// The faces belong to the repair mesh, whose face list must not grow while
// the grid is in use. One cell's faces come back in insertion order.
//
// Cells sit in an open-addressing table; each holds a chain through one
// shared entry list, so millions of faces cost two small records each
// rather than a heap block per cell.
class SpatialHashTable {
public:
    zrmesh::AABB m_box;
    zrmesh::Vector3 m_boxSize;
    Point3i m_size{1, 1, 1};
    zrmesh::Vector3 m_cellSize;

    // Iterates the faces of one cell in insertion order.
    class CellFaces {
    public:
        class iterator {
        public:
            iterator(const SpatialHashTable* table, uint32_t entry) : m_table(table), m_entry(entry) {}
            Face* operator*() const { return m_table->m_entries[m_entry].face; }
            iterator& operator++()
            {
                m_entry = m_table->m_entries[m_entry].next;
                return *this;
            }
            bool operator!=(const iterator& o) const { return m_entry != o.m_entry; }

        private:
            const SpatialHashTable* m_table;
            uint32_t m_entry;
        };
        CellFaces(const SpatialHashTable* table, uint32_t head) : m_table(table), m_head(head) {}
        iterator begin() const { return iterator(m_table, m_head); }
        iterator end() const { return iterator(m_table, kNone); }
        bool empty() const { return m_head == kNone; }

    private:
        const SpatialHashTable* m_table;
        uint32_t m_head;
    };

    SpatialHashTable();

    // Stores the face under the cell, after the faces already there.
    void InsertObject(Face* face, const Point3i& cell);
    CellFaces getCell(const Point3i& cell) const;
    // Number of (cell, face) pairs stored.
    size_t size() const { return m_entries.size(); }
    size_t cellCount() const { return m_used; }
    void clear();

    // Builds the grid over the faces. An empty box (minimum above maximum on
    // any axis) means the faces' own box, grown by a hundredth of its
    // diagonal on every side. Every live face goes into every cell its box
    // touches. False, and nothing built, when there is no face to grid.
    // The face list must not change while the grid is in use.
    bool Set(std::vector<Face>& faces, const Coords& coords, const zrmesh::AABB& box);
    // The faces after position `after` of the gridded list whose boxes overlap the box
    // (touching counts), each once, in the order a scan of the box's cells
    // (x outermost, z innermost) first meets them; out is emptied first.
    // Safe to call from several threads at once.
    size_t getFacesInBox(const FaceBox& box, int64_t after, std::vector<Face*>& out) const;
    // The box of a face gridded by Set.
    const FaceBox& faceBox(size_t face) const { return m_faceBoxes[face]; }

    // The box a grid over these face boxes covers: the given one, or when
    // that is empty the faces' own box grown by a hundredth of its diagonal
    // on every side. False when there is neither.
    template <class BoxOf>
    static bool gridBox(size_t count, BoxOf boxOf, const zrmesh::AABB& given, zrmesh::AABB& out)
    {
        if (!(given.min.x > given.max.x || given.min.y > given.max.y || given.min.z > given.max.z)) {
            out = given;
            return true;
        }
        // Minima and maxima come out the same in any order: slices of the
        // boxes are merged on every thread.
        constexpr size_t kSlice = 1 << 14;
        const size_t slices = (count + kSlice - 1) / kSlice;
        std::vector<zrmesh::AABB> parts(slices, zrmesh::AABB::invalid);
        zrmesh::parallelRanges(slices, 1, [&](size_t s0, size_t s1) {
            for (size_t s = s0; s < s1; ++s) {
                zrmesh::AABB part = zrmesh::AABB::invalid;
                for (size_t i = s * kSlice, end = std::min(count, (s + 1) * kSlice); i < end; ++i) {
                    const FaceBox& b = boxOf(i);
                    if (!b.isEmpty()) {
                        part.merge(b.boxMin);
                        part.merge(b.boxMax);
                    }
                }
                parts[s] = part;
            }
        });
        zrmesh::AABB all = zrmesh::AABB::invalid;
        for (const zrmesh::AABB& part : parts) {
            all.merge(part);
        }
        if (all.min.x > all.max.x) {
            return false;
        }
        const float d = (all.max - all.min).length() / 100.0f;
        const zrmesh::Vector3 margin(d, d, d);
        out = zrmesh::AABB(all.min - margin, all.max + margin);
        return true;
    }
    // The cell of a coordinate on an axis from the grid's minimum and cell
    // size, truncated towards zero; non-finite ones land far outside.
    static int32_t cellIndex(float value, float min, float cell)
    {
        double q = cell > 0.0f ? (static_cast<double>(value) - min) / cell : 0.0;
        if (!(q > -1073741824.0 && q < 1073741824.0)) {
            q = q > 0.0 ? 1073741824.0 : (q < 0.0 ? -1073741824.0 : 0.0);
        }
        return static_cast<int32_t>(q);
    }

    // Cell counts per axis for elems elements in a box of the given size:
    // about one cell per element, shaped like the box, each count at least 1.
    static void BestDim(int64_t elems, const zrmesh::Vector3& size, Point3i& dims);

private:
    static constexpr uint32_t kNone = ~0u;

    struct Entry {
        Face* face;
        uint32_t next;
    };
    struct Slot {
        Point3i cell;
        uint32_t head = kNone;
        uint32_t tail = kNone;
    };

    size_t findSlot(const Point3i& cell) const;
    // The cell index of a coordinate on one axis, truncated towards zero.
    int32_t cellOf(float value, int axis) const;
    void grow();

    std::vector<Slot> m_slots;
    std::vector<Entry> m_entries;
    size_t m_used = 0;
    // Per face of the gridded list: its box and its first cell.
    std::vector<FaceBox> m_faceBoxes;
    std::vector<Point3i> m_firstCells;
    const Face* m_faceBase = nullptr;
};

} // namespace zrrepair
