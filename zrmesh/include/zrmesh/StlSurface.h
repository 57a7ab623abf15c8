#pragma once

// Whether the triangles of an STL file make any surface at all: a file whose
// every triangle is a point or a line (a file of zeros read by its size) has
// nothing to print. Header-only: the slicing engine's reader asks the same.

#include <cstddef>
#include <cstdint>
#include <cstring>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "binary STL records are read in place");

namespace zrmesh {

// The triangle of corners a, b, c (x, y, z each) has an area. A corner that
// is no number gives none.
inline bool triangleHasArea(const float* a, const float* b, const float* c)
{
    const float u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const float v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    const float n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    return n[0] > 0.0f || n[0] < 0.0f || n[1] > 0.0f || n[1] < 0.0f || n[2] > 0.0f || n[2] < 0.0f;
}

constexpr size_t stlRecordSize = 50;

// The first of count binary STL records (50 bytes each, little-endian, the
// corners at bytes 12 to 47) whose triangle has an area; count when none has.
inline size_t firstStlRecordWithArea(const unsigned char* records, size_t count)
{
    // Zero bytes, as a file of zeros holds, are no triangle: a block of them
    // is passed over at the speed of memory.
    const size_t bytes = count * stlRecordSize;
    uint64_t any = 0;
    size_t at = 0;
    for (; at + 8 <= bytes; at += 8) {
        uint64_t word;
        std::memcpy(&word, records + at, sizeof word);
        any |= word;
    }
    for (; at < bytes; ++at) {
        any |= records[at];
    }
    if (any == 0) {
        return count;
    }
    for (size_t k = 0; k < count; ++k) {
        float corners[9];
        std::memcpy(corners, records + k * stlRecordSize + 12, sizeof corners);
        if (triangleHasArea(corners, corners + 3, corners + 6)) {
            return k;
        }
    }
    return count;
}

} // namespace zrmesh
