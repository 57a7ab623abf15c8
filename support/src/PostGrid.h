#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include <clipper.hpp>

namespace support {

// Post positions bucketed in square cells of the largest reach of a pair
// search, so that a post's partners are looked for in the 3 x 3 cells
// around it instead of among all posts.
class PostGrid {
public:
    PostGrid(const std::vector<ClipperLib::IntPoint>& positions, double cell)
        : m_positions(positions), m_cell(cell > 1.0 ? cell : 1.0)
    {
        for (size_t i = 0; i < positions.size(); ++i)
            m_cells[key(cellOf(positions[i].X), cellOf(positions[i].Y))].push_back(int32_t(i));
    }

    // The posts in the cells around post i (i itself included), in
    // ascending index order, so a search keeps the order of a full scan.
    void around(size_t i, std::vector<int32_t>& out) const
    {
        out.clear();
        const int64_t cx = cellOf(m_positions[i].X), cy = cellOf(m_positions[i].Y);
        for (int64_t x = cx - 1; x <= cx + 1; ++x)
            for (int64_t y = cy - 1; y <= cy + 1; ++y) {
                auto it = m_cells.find(key(x, y));
                if (it != m_cells.end()) out.insert(out.end(), it->second.begin(), it->second.end());
            }
        std::sort(out.begin(), out.end());
        // Far-off cells may share a key; a post is still listed once.
        out.erase(std::unique(out.begin(), out.end()), out.end());
    }

private:
    int64_t cellOf(ClipperLib::cInt v) const { return int64_t(std::floor(double(v) / m_cell)); }
    static uint64_t key(int64_t x, int64_t y) { return (uint64_t(uint32_t(x)) << 32) | uint64_t(uint32_t(y)); }

    const std::vector<ClipperLib::IntPoint>& m_positions;
    double m_cell;
    std::unordered_map<uint64_t, std::vector<int32_t>> m_cells;
};

} // namespace support
