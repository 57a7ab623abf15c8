#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include "IdLists.h"
#include "zrmesh/Parallel.h"

namespace zrrepair {

// Below this many rows a pass runs on the calling thread alone. A mesh too
// small to gain from the pool at all never reaches it (RepairModel).
constexpr size_t kRowSlice = 1 << 10;

// Builds every row in two passes over slices of consecutive rows on every
// thread: one counts each row, the other collects it again straight into
// the pool. Collecting twice is cheaper than holding the rows in per-thread
// blocks meanwhile: those land in the workers' own heaps, which keep the
// memory after it is freed, and so would add the size of the rows to the
// run's peak. collect(row, list) fills the list of one row in its final
// order, the same on both passes.
template <typename T, typename Collect>
void buildRows(IdLists<T>& lists, size_t rows, Collect collect)
{
    const size_t slices = std::max<size_t>(1, std::min<size_t>(4 * zrmesh::threadCount(), rows / kRowSlice));
    RawVector<uint32_t> counts = rawVector<uint32_t>(rows);
    auto forEachRow = [&](auto&& take) {
        zrmesh::parallelRanges(slices, 1, [&](size_t first, size_t last) {
            std::vector<T> list;
            list.reserve(64);
            for (size_t r = rows * first / slices; r < rows * last / slices; ++r) {
                list.clear();
                collect(r, list);
                take(r, list);
            }
        });
    };
    forEachRow([&](size_t r, const std::vector<T>& list) { counts[r] = static_cast<uint32_t>(list.size()); });
    lists.allocateForFill(counts);
    RawVector<uint32_t>().swap(counts);
    forEachRow([&](size_t r, const std::vector<T>& list) { std::copy(list.begin(), list.end(), lists.rowData(r)); });
}

// The same for rows of fixed room: one pass, as a row needs no count to be
// placed; the few longer rows gather per slice and go in at the end.
template <typename T, size_t Room, typename Collect>
void buildRows(FixedIdLists<T, Room>& lists, size_t rows, Collect collect)
{
    const size_t slices = std::max<size_t>(1, std::min<size_t>(4 * zrmesh::threadCount(), rows / kRowSlice));
    lists.allocateForFill(rows);
    std::vector<typename FixedIdLists<T, Room>::Spill> spills(slices);
    try {
        zrmesh::parallelRanges(slices, 1, [&](size_t first, size_t last) {
            std::vector<T> list;
            list.reserve(64);
            for (size_t s = first; s < last; ++s) {
                for (size_t r = rows * s / slices; r < rows * (s + 1) / slices; ++r) {
                    list.clear();
                    collect(r, list);
                    lists.fillRow(r, list.data(), list.size(), spills[s]);
                }
            }
        });
    } catch (...) {
        // Unwritten rows would read as moved ones.
        lists.clear();
        throw;
    }
    for (auto& spill : spills) {
        lists.takeSpill(spill);
    }
}

} // namespace zrrepair
