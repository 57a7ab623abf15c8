#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Face.h"
#include "core/DefaultInitAllocator.h"
#include "core/SpatialHash.h"
#include "zrmesh/AABB.h"
#include "zrmesh/Vector3.h"

namespace zrrepair {

// The faces of a mesh filed by the grid cells their boxes touch, as flat
// arrays: every cell of the grid's box is a run of one face list, the faces
// of a run in ascending order. Answers exactly what SpatialHashTable over
// the same faces answers, in the same order, but is built on every thread
// and read without chains or hashing. Over the faces' own box its cells are
// sized to the faces rather than one per face of the box's volume, so a
// scan's surface does not crowd a few cells; the hash table's order is then
// restored from its cells (scanKey).
class FaceGrid {
public:
    // As SpatialHashTable::Set: an empty box means the faces' own box grown
    // by a hundredth of its diagonal; deleted faces are left out; false,
    // and nothing built, when there is no face to grid. The faces must not
    // change while the grid is in use.
    bool Set(const std::vector<Face>& faces, const Coords& coords, const zrmesh::AABB& box);
    // Files only the given faces (ascending ids), over their own box; every
    // face's box and the scan order (scanKey) are those of Set with an empty
    // box. False when there is no face to grid.
    bool SetSubset(const std::vector<Face>& faces, const Coords& coords, const std::vector<uint32_t>& filed);
    // The ids above `after` of the faces whose boxes overlap the box
    // (touching counts), each once, in the order a scan of the box's cells
    // (x outermost, z innermost) first meets them; out is emptied first.
    // Safe to call from several threads at once.
    size_t getFacesInBox(const FaceBox& box, int64_t after, std::vector<uint32_t>& out) const;
    // The same faces for the box of a gridded face, in no set order.
    size_t getFacesNear(size_t face, int64_t after, std::vector<uint32_t>& out) const;
    // The filed faces whose boxes overlap the box (touching counts), each
    // once, in no set order; out is emptied first. For any box.
    size_t getFacesOverlapping(const FaceBox& box, std::vector<uint32_t>& out) const;
    // Number of cells; the pair walk below takes them in slices.
    size_t cellCount() const { return m_cellStart.empty() ? 0 : m_cellStart.size() - 1; }
    // What forEachPair works out of a face, kept for the next cells of the
    // same walk: a face's block spans a few neighbouring cells. One per
    // thread, for walks over one grid.
    struct PairCache {
        struct Filed {
            uint32_t id;
            Point3i first;
            FaceBox box;
            zrmesh::Vector3 normal;
            // Its corners, for the pair tests: read again there, they would
            // come from memory once more.
            FaceCorners corners;
            // The axes on which the face's block starts at the cell walked.
            uint8_t starts;
        };
        // A power of two; a face goes to the slot of its id's low bits.
        explicit PairCache(size_t count = size_t(1) << 12)
            : slots(count, Filed{~0u, Point3i(), FaceBox(), zrmesh::Vector3(), FaceCorners{}, 0}), mask(count - 1)
        {
        }
        std::vector<Filed> slots;
        size_t mask;
    };
    // Calls visit(a, b, na, nb, ca, cb), a < b, with the faces' normals
    // (Face::calNormal) and corners, for every pair of filed faces whose boxes
    // overlap (touching counts) and whose first shared cell lies in
    // [firstCell, lastCell): over all cells, each pair once, the pairs that
    // getFacesNear(a, a) gives. Walking cell by cell reads each cell's
    // faces once instead of once per query; safe on several threads.
    template <class Visit>
    void forEachPair(size_t firstCell, size_t lastCell, PairCache& cache, Visit&& visit) const;
    // Sorting by this key puts faces met from the query face's box in the
    // order getFacesInBox gives them.
    uint64_t scanKey(size_t query, uint32_t face) const;
    // Worked out from the corners each time: kept for every face, the
    // boxes would cost more memory than the rest of the grid.
    FaceBox faceBox(size_t face) const
    {
        const int32_t* v = (*m_source)[face].vertexIds;
        const Coords& c = *m_coords;
        return FaceBox::of(c[static_cast<size_t>(v[0])], c[static_cast<size_t>(v[1])], c[static_cast<size_t>(v[2])]);
    }
    // Number of (cell, face) pairs stored.
    size_t size() const { return m_cellFaces.size(); }

private:
    // Takes the faces, checking every corner, and sets the hash table's
    // grid over their boxes; false when the faces have no box.
    bool setFaces(const std::vector<Face>& faces, const Coords& coords, const zrmesh::AABB& box);
    // Cells over m_fileBox for the faces faceAt(k) names, k below slots
    // (kNoFace: none), ascending: m_size as set, or with `fit` sized to the
    // faces when that gives more cells.
    template <class FaceAt>
    void file(size_t slots, FaceAt faceAt, size_t filedCount, bool fit);
    // The first cell of a box's block, inside the grid for a subset (whose
    // box its faces touch). Inline, as the cell rule below: the pair walk
    // asks for every face it meets.
    Point3i firstCell(const FaceBox& box) const
    {
        Point3i lo(std::max(0, cellOf(box.boxMin.x, 0)), std::max(0, cellOf(box.boxMin.y, 1)),
                   std::max(0, cellOf(box.boxMin.z, 2)));
        if (m_subset) {
            lo = Point3i(std::min(lo.x, m_size.x - 1), std::min(lo.y, m_size.y - 1), std::min(lo.z, m_size.z - 1));
        }
        return lo;
    }
    // The hash table's cell rule, so both grids file a face alike.
    int32_t cellOf(float value, int axis) const
    {
        return SpatialHashTable::cellIndex(value, m_fileBox.min[static_cast<size_t>(axis)],
                                           m_cellSize[static_cast<size_t>(axis)]);
    }
    size_t collect(const FaceBox& box, const Point3i& lo, int64_t after, std::vector<uint32_t>& out) const;
    // The first cell of a box in the hash table's grid.
    Point3i scanCell(const FaceBox& box) const;
    uint64_t scanKey(const Point3i& queryCell, uint32_t face) const;

    // The faces gridded, unchanged while the grid is in use.
    const std::vector<Face>* m_source = nullptr;
    const Coords* m_coords = nullptr;
    // The hash table's grid box, and the box the cells below cover (the same
    // but for a subset).
    zrmesh::AABB m_box;
    zrmesh::AABB m_fileBox;
    bool m_subset = false;
    Point3i m_size{1, 1, 1};
    zrmesh::Vector3 m_cellSize;
    // The hash table's cells over the same box, for its order.
    Point3i m_scanSize{1, 1, 1};
    zrmesh::Vector3 m_scanCellSize;
    // Cell c holds m_cellFaces[m_cellStart[c] .. m_cellStart[c + 1]).
    RawVector<uint32_t> m_cellStart;
    RawVector<uint32_t> m_cellFaces;
};

template <class Visit>
void FaceGrid::forEachPair(size_t firstCell, size_t lastCell, PairCache& cache, Visit&& visit) const
{
    const uint64_t sizeY = static_cast<uint64_t>(m_size.y);
    const uint64_t sizeZ = static_cast<uint64_t>(m_size.z);
    // A cell's faces with their boxes, first cells and normals, worked out
    // once for all the pairs of the cell, and kept for the next cells.
    using Filed = PairCache::Filed;
    std::vector<Filed> here;
    std::vector<uint32_t> grouped;
    const zrmesh::Vector3* corners = m_coords->data();
    for (size_t c = firstCell; c < lastCell; ++c) {
        const uint32_t begin = m_cellStart[c];
        const uint32_t end = m_cellStart[c + 1];
        if (end - begin < 2) {
            continue;
        }
        const int32_t z = static_cast<int32_t>(c % sizeZ);
        const int32_t y = static_cast<int32_t>(c / sizeZ % sizeY);
        const int32_t x = static_cast<int32_t>(c / sizeZ / sizeY);
        here.clear();
        for (uint32_t p = begin; p < end; ++p) {
            const uint32_t id = m_cellFaces[p];
            Filed& kept = cache.slots[id & cache.mask];
            if (kept.id != id) {
                // Corners were checked when the faces were filed.
                const int32_t* v = (*m_source)[id].vertexIds;
                const FaceCorners c{{v[0], v[1], v[2]}, {corners[v[0]], corners[v[1]], corners[v[2]]}};
                const FaceBox box = FaceBox::of(c.p[0], c.p[1], c.p[2]);
                kept = Filed{id, this->firstCell(box), box, Face::normalOf(c.p[0], c.p[1], c.p[2]), c, 0};
            }
            here.push_back(kept);
        }
        // A pair is taken in the first cell both blocks share: on every
        // axis one of the two starts at this cell. The faces are grouped by
        // the axes they start on here, and only groups that together start
        // on all three are paired.
        size_t count[9] = {};
        for (Filed& f : here) {
            f.starts = static_cast<uint8_t>((f.first.x == x ? 1 : 0) | (f.first.y == y ? 2 : 0) |
                                            (f.first.z == z ? 4 : 0));
            ++count[f.starts + 1];
        }
        for (int g = 0; g < 8; ++g) {
            count[g + 1] += count[g];
        }
        grouped.resize(here.size());
        {
            size_t at[8];
            std::copy(count, count + 8, at);
            for (uint32_t k = 0; k < here.size(); ++k) {
                grouped[at[here[k].starts]++] = k;
            }
        }
        auto meet = [&](uint32_t ka, uint32_t kb) {
            const Filed& fa = here[ka];
            const Filed& fb = here[kb];
            if (fa.box.overlaps(fb.box)) {
                if (fa.id < fb.id) {
                    visit(fa.id, fb.id, fa.normal, fb.normal, fa.corners, fb.corners);
                } else {
                    visit(fb.id, fa.id, fb.normal, fa.normal, fb.corners, fa.corners);
                }
            }
        };
        for (size_t p = count[7]; p < count[8]; ++p) {
            for (size_t q = p + 1; q < count[8]; ++q) {
                meet(grouped[p], grouped[q]);
            }
        }
        for (int ga = 0; ga < 7; ++ga) {
            for (int gb = std::max(ga + 1, 7 - ga); gb < 8; ++gb) {
                if ((ga | gb) != 7) {
                    continue;
                }
                for (size_t p = count[ga]; p < count[ga + 1]; ++p) {
                    for (size_t q = count[gb]; q < count[gb + 1]; ++q) {
                        meet(grouped[p], grouped[q]);
                    }
                }
            }
        }
    }
}

} // namespace zrrepair
