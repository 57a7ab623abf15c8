#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include "IdLists.h"
#include "zrmesh/Parallel.h"

namespace zrrepair {

// Below this many rows a pass runs on the calling thread alone. Small, so
// that meshes of a few thousand faces share out their passes too.
constexpr size_t kRowSlice = 1 << 10;

// Builds every row in one pass: slices of consecutive rows are collected
// on their own threads, then copied into the pool in row order.
// collect(row, list) fills the list of one row in its final order.
template <typename T, typename Collect>
void buildRows(IdLists<T>& lists, size_t rows, Collect collect)
{
    const size_t slices = std::max<size_t>(1, std::min<size_t>(4 * zrmesh::threadCount(), rows / kRowSlice));
    std::vector<std::vector<T>> data(slices);
    std::vector<uint32_t> counts(rows, 0);
    zrmesh::parallelRanges(slices, 1, [&](size_t first, size_t last) {
        std::vector<T> list;
        for (size_t s = first; s < last; ++s) {
            std::vector<T>& out = data[s];
            for (size_t r = rows * s / slices; r < rows * (s + 1) / slices; ++r) {
                list.clear();
                collect(r, list);
                counts[r] = static_cast<uint32_t>(list.size());
                out.insert(out.end(), list.begin(), list.end());
            }
        }
    });
    lists.allocateForFill(counts);
    std::vector<uint32_t>().swap(counts);
    zrmesh::parallelRanges(slices, 1, [&](size_t first, size_t last) {
        for (size_t s = first; s < last; ++s) {
            if (!data[s].empty()) {
                std::copy(data[s].begin(), data[s].end(), lists.rowData(rows * s / slices));
            }
            std::vector<T>().swap(data[s]);
        }
    });
}

} // namespace zrrepair
