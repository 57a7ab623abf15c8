#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "zrmesh/Parallel.h"

namespace zrrepair {

// The indices i of [0, count) for which pick(i) holds, in ascending order;
// pick runs once per index, on any thread. A template: it runs once per
// face in several steps of every check, too often for a call through a
// function object.
template <class Pick>
std::vector<int32_t> collectInOrder(size_t count, Pick pick)
{
    constexpr size_t kSlice = 1 << 12;
    const size_t slices = (count + kSlice - 1) / kSlice;
    std::vector<std::vector<int32_t>> parts(slices);
    zrmesh::parallelRanges(slices, 1, [&](size_t first, size_t last) {
        for (size_t s = first; s < last; ++s) {
            for (size_t i = s * kSlice; i < std::min(count, (s + 1) * kSlice); ++i) {
                if (pick(i)) {
                    parts[s].push_back(static_cast<int32_t>(i));
                }
            }
        }
    });
    std::vector<int32_t> out;
    size_t total = 0;
    for (const std::vector<int32_t>& part : parts) {
        total += part.size();
    }
    out.reserve(total);
    for (const std::vector<int32_t>& part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

} // namespace zrrepair
