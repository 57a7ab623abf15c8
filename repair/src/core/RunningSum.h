#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "zrmesh/Parallel.h"

namespace zrrepair {

// The running sum of value(i) over [0, count) on every thread: slices of
// fixed size are summed first, then visit(i, before) is called for every i,
// `before` the sum over [0, i), value(i) read just before. Returns the whole
// sum. visit may overwrite what value(i) read.
template <class Value, class Visit>
uint64_t runningSum(size_t count, Value value, Visit visit)
{
    constexpr size_t kSlice = 1 << 12;
    const size_t slices = (count + kSlice - 1) / kSlice;
    std::vector<uint64_t> base(slices + 1, 0);
    zrmesh::parallelRanges(slices, 1, [&](size_t s0, size_t s1) {
        for (size_t s = s0; s < s1; ++s) {
            uint64_t sum = 0;
            for (size_t i = s * kSlice, end = std::min(count, (s + 1) * kSlice); i < end; ++i) {
                sum += value(i);
            }
            base[s + 1] = sum;
        }
    });
    for (size_t s = 0; s < slices; ++s) {
        base[s + 1] += base[s];
    }
    zrmesh::parallelRanges(slices, 1, [&](size_t s0, size_t s1) {
        for (size_t s = s0; s < s1; ++s) {
            uint64_t at = base[s];
            for (size_t i = s * kSlice, end = std::min(count, (s + 1) * kSlice); i < end; ++i) {
                const uint64_t v = value(i);
                visit(i, at);
                at += v;
            }
        }
    });
    return base[slices];
}

} // namespace zrrepair
