#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include <zrmesh/Vector3.h>

namespace support {

// Segments binned in x and y by their box grown by a reach, so that a
// point query visits every segment whose 3-D distance to the point may be
// below the reach (and some farther ones).
class SegmentGrid {
public:
    SegmentGrid(const std::vector<zrmesh::Vector3>& a, const std::vector<zrmesh::Vector3>& b, float reach);

    // f(segment number) for the candidates of p, each once.
    template <class F>
    void forEachCandidate(const zrmesh::Vector3& p, F f) const
    {
        for (int32_t s : m_everywhere) f(s);
        auto it = m_cells.find(key(cell(p.x), cell(p.y)));
        if (it == m_cells.end()) return;
        for (int32_t s : it->second) f(s);
    }

private:
    int64_t cell(float v) const;
    static uint64_t key(int64_t x, int64_t y) { return (uint64_t(x) << 32) ^ uint64_t(uint32_t(y)); }

    float m_size = 1.0f;
    std::unordered_map<uint64_t, std::vector<int32_t>> m_cells;
    // Segments too large or not finite enough to bin.
    std::vector<int32_t> m_everywhere;
};

} // namespace support
