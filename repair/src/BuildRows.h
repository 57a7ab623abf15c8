#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include "IdLists.h"
#include "core/ParallelFor.h"

namespace zrrepair {

// Below this many rows a pass runs on the calling thread alone.
constexpr size_t kRowSlice = 1 << 15;

// Two passes over the rows: the first counts the ids of every row, the
// second writes them into packed rows of exactly that room. collect(row,
// list) fills the list of one row in its final order.
template <typename T, typename Collect>
void buildRows(IdLists<T>& lists, size_t rows, Collect collect)
{
    std::vector<uint32_t> counts(rows, 0);
    parallelFor(rows, kRowSlice, [&](size_t first, size_t last) {
        std::vector<T> list;
        for (size_t r = first; r < last; ++r) {
            list.clear();
            collect(r, list);
            counts[r] = static_cast<uint32_t>(list.size());
        }
    });
    lists.allocate(counts);
    parallelFor(rows, kRowSlice, [&](size_t first, size_t last) {
        std::vector<T> list;
        for (size_t r = first; r < last; ++r) {
            list.clear();
            collect(r, list);
            std::copy(list.begin(), list.end(), lists.rowData(r));
        }
    });
}

} // namespace zrrepair
