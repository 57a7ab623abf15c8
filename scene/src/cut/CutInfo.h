#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace graph {

// Where the plane crosses one triangle: the triangle, then the segment's
// first and second crossing point in the non-negative and the negative half.
struct cut_seg_t {
    int32_t face;
    int32_t pos0;
    int32_t pos1;
    int32_t neg0;
    int32_t neg1;
};

// What the split hands to the outline linking.
struct cut_info_t {
    std::unordered_map<int32_t, int32_t> faceSeg; // crossed triangle -> segment
    std::vector<cut_seg_t> segs;                  // in triangle order
};

} // namespace graph
