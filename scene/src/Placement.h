#pragma once

#include <zrmesh/Matrix4.h>

namespace graph {

// The matrix d with d x from == to, for parts that can only be moved by a
// matrix multiplied in front. Placements that differ by a shift alone give
// a pure shift, so putting a part back lands on its old matrix to the last
// bit of its linear part and within one rounding of its translation.
inline zrmesh::Matrix4 moveBetween(const zrmesh::Matrix4& from, const zrmesh::Matrix4& to)
{
    bool sameLinear = true;
    for (int r = 0; r < 4 && sameLinear; ++r) {
        for (int c = 0; c < 3; ++c) {
            if (from[r][c] != to[r][c]) {
                sameLinear = false;
                break;
            }
        }
    }
    if (sameLinear && from[3][3] == 1.0f && to[3][3] == 1.0f) {
        zrmesh::Matrix4 shift;
        for (int r = 0; r < 3; ++r) {
            shift[r][3] = to[r][3] - from[r][3];
        }
        return shift;
    }
    return to * from.inverse();
}

} // namespace graph
