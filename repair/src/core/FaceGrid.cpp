#include "core/FaceGrid.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "core/CountUp.h"
#include "core/RunningSum.h"
#include "zrmesh/Parallel.h"

namespace zrrepair {

namespace {

constexpr size_t kSlice = 1024;
constexpr uint32_t kNoFace = ~0u;
// Up to this many slots the blocks are kept between the passes (24 bytes a
// slot; beyond it they would add to the peak of a large scan).
constexpr size_t kKeptBlockSlots = size_t(1) << 16;

} // namespace

bool FaceGrid::setFaces(const std::vector<Face>& faces, const Coords& coords, const zrmesh::AABB& box)
{
    m_source = &faces;
    m_coords = &coords;
    RawVector<uint32_t>().swap(m_cellStart);
    RawVector<uint32_t>().swap(m_cellFaces);
    if (faces.empty()) {
        return false;
    }
    if (faces.size() >= UINT32_MAX) {
        throw std::length_error("FaceGrid: too many faces");
    }
    // Every face's corners are checked here, so the boxes worked out later
    // read them unchecked.
    if (!SpatialHashTable::gridBox(
            faces.size(), [&](size_t i) { return faces[i].calBox(coords); }, box, m_box)) {
        return false;
    }
    const zrmesh::Vector3 boxSize = m_box.max - m_box.min;
    SpatialHashTable::BestDim(static_cast<int64_t>(faces.size()), boxSize, m_scanSize);
    m_scanCellSize = zrmesh::Vector3(boxSize.x / static_cast<float>(m_scanSize.x),
                                     boxSize.y / static_cast<float>(m_scanSize.y),
                                     boxSize.z / static_cast<float>(m_scanSize.z));
    return true;
}

bool FaceGrid::Set(const std::vector<Face>& faces, const Coords& coords, const zrmesh::AABB& box)
{
    if (!setFaces(faces, coords, box)) {
        return false;
    }
    m_fileBox = m_box;
    m_subset = false;
    m_size = m_scanSize;
    const bool ownBox = box.min.x > box.max.x || box.min.y > box.max.y || box.min.z > box.max.z;
    file(
        faces.size(), [&](size_t i) { return faces[i].isDeleted() ? kNoFace : static_cast<uint32_t>(i); },
        faces.size(), ownBox);
    return true;
}

bool FaceGrid::SetSubset(const std::vector<Face>& faces, const Coords& coords, const std::vector<uint32_t>& filed)
{
    const zrmesh::AABB fromFaces(zrmesh::Vector3(1.0f, 1.0f, 1.0f), zrmesh::Vector3(-1.0f, -1.0f, -1.0f));
    if (!setFaces(faces, coords, fromFaces)) {
        return false;
    }
    m_fileBox = zrmesh::AABB::invalid;
    m_subset = true;
    for (uint32_t i : filed) {
        const FaceBox b = faces.at(i).calBox(coords);
        if (!b.isEmpty()) {
            m_fileBox.merge(b.boxMin);
            m_fileBox.merge(b.boxMax);
        }
    }
    if (m_fileBox.min.x > m_fileBox.max.x) {
        // Nothing to file: one empty cell answers every query.
        m_fileBox = m_box;
        m_size = Point3i(1, 1, 1);
        m_cellSize = m_fileBox.max - m_fileBox.min;
        m_cellStart.assign(2, 0);
        return true;
    }
    m_size = Point3i(1, 1, 1);
    const zrmesh::Vector3 size = m_fileBox.max - m_fileBox.min;
    if (std::isfinite(size.x) && std::isfinite(size.y) && std::isfinite(size.z)) {
        SpatialHashTable::BestDim(static_cast<int64_t>(filed.size()), size, m_size);
    }
    file(
        filed.size(), [&](size_t k) { return filed[k]; }, filed.size(), true);
    return true;
}

template <class Filed>
void FaceGrid::file(size_t slots, Filed faceAt, size_t filedCount, bool fit)
{
    const zrmesh::Vector3 boxSize = m_fileBox.max - m_fileBox.min;
    const bool finite = std::isfinite(boxSize.x) && std::isfinite(boxSize.y) && std::isfinite(boxSize.z);
    if (fit && finite) {
        // Cells about as large as a face's box, at most two per face.
        // Summed in fixed slices on every thread; the sizes only shape the
        // cells, never an answer.
        const size_t sizeSlices = (slots + kSlice - 1) / kSlice;
        std::vector<std::pair<double, size_t>> partial(sizeSlices, {0.0, 0});
        zrmesh::parallelRanges(sizeSlices, 1, [&](size_t s0, size_t s1) {
            for (size_t s = s0; s < s1; ++s) {
                double sum = 0.0;
                size_t n = 0;
                for (size_t k = s * kSlice, end = std::min(slots, (s + 1) * kSlice); k < end; ++k) {
                    const uint32_t i = faceAt(k);
                    if (i == kNoFace) {
                        continue;
                    }
                    const FaceBox b = faceBox(i);
                    if (!b.isEmpty()) {
                        const zrmesh::Vector3 d = b.boxMax - b.boxMin;
                        sum += std::max(d.x, std::max(d.y, d.z));
                        ++n;
                    }
                }
                partial[s] = {sum, n};
            }
        });
        double extent = 0.0;
        size_t live = 0;
        for (const auto& p : partial) {
            extent += p.first;
            live += p.second;
        }
        double cell = live > 0 ? extent / static_cast<double>(live) : 0.0;
        if (cell > 0.0 && std::isfinite(cell)) {
            auto cellsFor = [&](double edge) {
                return std::max(1.0, std::ceil(boxSize.x / edge)) * std::max(1.0, std::ceil(boxSize.y / edge)) *
                       std::max(1.0, std::ceil(boxSize.z / edge));
            };
            const double limit = 2.0 * static_cast<double>(filedCount);
            if (cellsFor(cell) > limit) {
                cell *= std::cbrt(cellsFor(cell) / limit) * 1.01;
            }
            const double cells = static_cast<double>(m_size.x) * m_size.y * m_size.z;
            if (cellsFor(cell) > cells && cellsFor(cell) <= 2.0 * limit) {
                m_size = Point3i(static_cast<int32_t>(std::max(1.0, std::ceil(boxSize.x / cell))),
                                 static_cast<int32_t>(std::max(1.0, std::ceil(boxSize.y / cell))),
                                 static_cast<int32_t>(std::max(1.0, std::ceil(boxSize.z / cell))));
            }
        }
    }
    m_cellSize = zrmesh::Vector3(boxSize.x / static_cast<float>(m_size.x), boxSize.y / static_cast<float>(m_size.y),
                                 boxSize.z / static_cast<float>(m_size.z));
    const uint64_t cells = static_cast<uint64_t>(m_size.x) * static_cast<uint64_t>(m_size.y) *
                           static_cast<uint64_t>(m_size.z);
    if (cells >= UINT32_MAX) {
        throw std::length_error("FaceGrid: too many cells");
    }

    // A face's block of cells, cut to the grid: cells outside it are never
    // asked for, so leaving them out changes no answer.
    struct Block {
        Point3i lo, hi;
    };
    auto blockOf = [&](size_t i) {
        const FaceBox b = faceBox(i);
        Block k;
        k.lo = firstCell(b);
        k.hi = Point3i(std::min(m_size.x - 1, cellOf(b.boxMax.x, 0)), std::min(m_size.y - 1, cellOf(b.boxMax.y, 1)),
                       std::min(m_size.z - 1, cellOf(b.boxMax.z, 2)));
        return k;
    };
    auto cellIndex = [&](int32_t x, int32_t y, int32_t z) {
        return (static_cast<uint64_t>(x) * static_cast<uint64_t>(m_size.y) + static_cast<uint64_t>(y)) *
                   static_cast<uint64_t>(m_size.z) +
               static_cast<uint64_t>(z);
    };

    // Entries counted per cell on every thread; cell c's count goes to
    // m_cellStart[c + 1]. A cell holds fewer entries than there are faces,
    // so only the total can pass the limit.
    const size_t slices = (slots + kSlice - 1) / kSlice;
    m_cellStart.resize(cells + 1);
    zrmesh::parallelRanges(cells + 1, 1 << 16, [&](size_t c0, size_t c1) {
        std::fill(m_cellStart.begin() + static_cast<std::ptrdiff_t>(c0),
                  m_cellStart.begin() + static_cast<std::ptrdiff_t>(c1), 0u);
    });
    // A small set keeps each face's block from the counting pass for the
    // dealing pass: worked out twice, the blocks were a third of the
    // filing's work. Each slot is written by one thread only.
    const bool keepBlocks = slots <= kKeptBlockSlots;
    RawVector<Block> kept = rawVector<Block>(keepBlocks ? slots : 0);
    // Every (cell, face) entry of the filed faces in order; visit(cell, face).
    // block(k, i) gives face i's block, filed in slot k.
    auto forEachEntryOf = [&](size_t first, size_t last, auto&& block, auto&& visit) {
        for (size_t k = first; k < last; ++k) {
            const uint32_t i = faceAt(k);
            if (i == kNoFace) {
                continue;
            }
            const Block b = block(k, i);
            for (int32_t x = b.lo.x; x <= b.hi.x; ++x) {
                for (int32_t y = b.lo.y; y <= b.hi.y; ++y) {
                    for (int32_t z = b.lo.z; z <= b.hi.z; ++z) {
                        visit(cellIndex(x, y, z), i);
                    }
                }
            }
        }
    };
    auto forEachEntry = [&](size_t first, size_t last, auto&& visit) {
        forEachEntryOf(first, last, [&](size_t, uint32_t i) { return blockOf(i); }, visit);
    };
    withCounts([&](auto shared) {
        zrmesh::parallelRanges(slices, 1, [&](size_t s0, size_t s1) {
            auto count = [&](uint64_t cell, size_t) { countUp(shared, m_cellStart[cell + 1]); };
            if (keepBlocks) {
                forEachEntryOf(
                    s0 * kSlice, std::min(slots, s1 * kSlice),
                    [&](size_t k, uint32_t i) { return kept[k] = blockOf(i); }, count);
            } else {
                forEachEntry(s0 * kSlice, std::min(slots, s1 * kSlice), count);
            }
        });
    });
    // Counts made starts, on every thread.
    const uint64_t entries = runningSum(
        cells, [&](size_t c) { return m_cellStart[c + 1]; },
        [&](size_t c, uint64_t before) { m_cellStart[c + 1] += static_cast<uint32_t>(before); });
    if (entries >= UINT32_MAX) {
        RawVector<uint32_t>().swap(m_cellStart);
        throw std::length_error("FaceGrid: too many entries");
    }
    m_cellFaces.resize(m_cellStart[cells]);
    if (entries < (uint64_t(1) << 15) || zrmesh::threadCount() <= 1) {
        // Few entries: dealt into their cells on this thread, faces in
        // order, which is the sorted order without a sort.
        RawVector<uint32_t> at(m_cellStart.begin(), m_cellStart.end() - 1);
        auto deal = [&](uint64_t cell, size_t i) { m_cellFaces[at[cell]++] = static_cast<uint32_t>(i); };
        if (keepBlocks) {
            forEachEntryOf(0, slots, [&](size_t k, uint32_t) { return kept[k]; }, deal);
        } else {
            forEachEntry(0, slots, deal);
        }
        return;
    }
    // Dealt on every thread, each cell's next free slot moving from its
    // start to the next cell's start; then every cell's run sorted, and the
    // starts, moved on by one cell, shifted back.
    zrmesh::parallelRanges(slices, 1, [&](size_t s0, size_t s1) {
        auto deal = [&](uint64_t cell, size_t i) {
            const uint32_t slot = __atomic_fetch_add(&m_cellStart[cell], 1u, __ATOMIC_RELAXED);
            m_cellFaces[slot] = static_cast<uint32_t>(i);
        };
        if (keepBlocks) {
            forEachEntryOf(s0 * kSlice, std::min(slots, s1 * kSlice), [&](size_t k, uint32_t) { return kept[k]; },
                           deal);
        } else {
            forEachEntry(s0 * kSlice, std::min(slots, s1 * kSlice), deal);
        }
    });
    zrmesh::parallelRanges(cells, 1 << 14, [&](size_t c0, size_t c1) {
        uint32_t begin = c0 == 0 ? 0u : m_cellStart[c0 - 1];
        for (size_t c = c0; c < c1; ++c) {
            uint32_t* first = m_cellFaces.data() + begin;
            uint32_t* last = m_cellFaces.data() + m_cellStart[c];
            if (last - first <= 16) {
                for (uint32_t* p = first + 1; p < last; ++p) {
                    for (uint32_t* q = p; q > first && q[0] < q[-1]; --q) {
                        std::swap(q[0], q[-1]);
                    }
                }
            } else {
                std::sort(first, last);
            }
            begin = m_cellStart[c];
        }
    });
    std::copy_backward(m_cellStart.begin(), m_cellStart.end() - 1, m_cellStart.end());
    m_cellStart[0] = 0;
}

Point3i FaceGrid::scanCell(const FaceBox& box) const
{
    auto at = [&](float v, int axis) {
        return std::max(0, SpatialHashTable::cellIndex(v, m_box.min[static_cast<size_t>(axis)],
                                                       m_scanCellSize[static_cast<size_t>(axis)]));
    };
    return Point3i(at(box.boxMin.x, 0), at(box.boxMin.y, 1), at(box.boxMin.z, 2));
}

uint64_t FaceGrid::scanKey(const Point3i& queryCell, uint32_t face) const
{
    // The hash table meets a face in the first cell both blocks share, its
    // cells in x, y, z order, a cell's faces ascending.
    const Point3i first = scanCell(faceBox(face));
    const uint64_t x = static_cast<uint64_t>(std::max(queryCell.x, first.x));
    const uint64_t y = static_cast<uint64_t>(std::max(queryCell.y, first.y));
    const uint64_t z = static_cast<uint64_t>(std::max(queryCell.z, first.z));
    const uint64_t cell = (x * static_cast<uint64_t>(m_scanSize.y) + y) * static_cast<uint64_t>(m_scanSize.z) + z;
    return cell << 32 | face;
}

uint64_t FaceGrid::scanKey(size_t query, uint32_t face) const
{
    return scanKey(scanCell(faceBox(query)), face);
}

size_t FaceGrid::getFacesInBox(const FaceBox& box, int64_t after, std::vector<uint32_t>& out) const
{
    collect(box, firstCell(box), after, out);
    if (m_size != m_scanSize) {
        const Point3i from = scanCell(box);
        std::sort(out.begin(), out.end(),
                  [&](uint32_t a, uint32_t b) { return scanKey(from, a) < scanKey(from, b); });
    }
    return out.size();
}

size_t FaceGrid::getFacesOverlapping(const FaceBox& box, std::vector<uint32_t>& out) const
{
    const FaceBox all{m_fileBox.min, m_fileBox.max};
    if (!box.overlaps(all)) {
        out.clear();
        return 0;
    }
    return collect(box, firstCell(box), -1, out);
}

size_t FaceGrid::getFacesNear(size_t face, int64_t after, std::vector<uint32_t>& out) const
{
    const FaceBox box = faceBox(face);
    return collect(box, firstCell(box), after, out);
}

size_t FaceGrid::collect(const FaceBox& box, const Point3i& lo, int64_t after, std::vector<uint32_t>& out) const
{
    out.clear();
    const Point3i hi(std::min(m_size.x - 1, cellOf(box.boxMax.x, 0)), std::min(m_size.y - 1, cellOf(box.boxMax.y, 1)),
                     std::min(m_size.z - 1, cellOf(box.boxMax.z, 2)));
    if (lo.x > hi.x || lo.y > hi.y || lo.z > hi.z) {
        return 0;
    }
    const uint32_t* starts = m_cellStart.data();
    const uint32_t* ids = m_cellFaces.data();
    for (int32_t x = lo.x; x <= hi.x; ++x) {
        for (int32_t y = lo.y; y <= hi.y; ++y) {
            const uint64_t row = (static_cast<uint64_t>(x) * static_cast<uint64_t>(m_size.y) +
                                  static_cast<uint64_t>(y)) *
                                 static_cast<uint64_t>(m_size.z);
            for (int32_t z = lo.z; z <= hi.z; ++z) {
                const uint64_t cell = row + static_cast<uint64_t>(z);
                const uint32_t* end = ids + starts[cell + 1];
                // A run is ascending: skip to the first face above `after`.
                const uint32_t* it = ids + starts[cell];
                if (after >= 0) {
                    it = std::upper_bound(it, end, static_cast<uint32_t>(after));
                }
                for (; it != end; ++it) {
                    const uint32_t id = *it;
                    const FaceBox b = faceBox(id);
                    if (!box.overlaps(b)) {
                        continue;
                    }
                    // A face is taken in the first cell its block shares
                    // with the box, so once, without marks.
                    const Point3i first = firstCell(b);
                    if (x == std::max(lo.x, first.x) && y == std::max(lo.y, first.y) &&
                        z == std::max(lo.z, first.z)) {
                        out.push_back(id);
                    }
                }
            }
        }
    }
    return out.size();
}

} // namespace zrrepair

