#pragma once

#include <cstdint>
#include <vector>

#include <zrmesh/Vector3.h>

namespace support {

// One candidate support point.
struct SamplePtInfo {
    zrmesh::Vector3 pos;
    // The vertex id of a tip vertex, the face id of a face sample.
    int32_t idx = -1;
    // Covered by a chosen support point.
    bool visited = false;
};

// Grid cell numbers in x and y.
struct GridCell {
    int64_t x = 0;
    int64_t y = 0;
};

// Samples binned by grid cell. Entries are numbered in insertion order and
// keep their number while others are erased, so the front and the
// clustering tree hold numbers instead of pointers; the first sample of the
// grid is the lowest number still present. Samples are inserted first and
// then only erased: the cell index is built on the first query.
class SampleGrid {
public:
    void clear();
    bool empty() const { return m_alive == 0; }
    size_t size() const { return m_alive; }

    int32_t insert(const GridCell& cell, const SamplePtInfo& sample);
    SamplePtInfo& operator[](int32_t i) { return m_samples[i]; }
    const SamplePtInfo& operator[](int32_t i) const { return m_samples[i]; }
    bool contains(int32_t i) const { return !m_erased[i]; }

    // The lowest number present; -1 when empty.
    int32_t first() const;
    // The lowest number present and not visited; -1 when there is none.
    int32_t firstUnvisited() const;

    // Marks a sample visited and remembers it for removeVisited.
    void markVisited(int32_t i);
    // Erases every sample marked since the last call.
    void removeVisited();

    // Calls f(number) for every sample present in the cells [x0, x1] x
    // [y0, y1], x in the outer loop, then y, then insertion order.
    template <class F>
    void forEachInCells(int64_t x0, int64_t x1, int64_t y0, int64_t y1, F f) const
    {
        if (m_dirty) buildIndex();
        size_t k = lowerBound(x0, y0);
        while (k < m_index.size() && m_index[k].x <= x1) {
            const int64_t column = m_index[k].x;
            if (m_index[k].y < y0) k = lowerBound(column, y0);
            for (; k < m_index.size() && m_index[k].x == column && m_index[k].y <= y1; ++k)
                if (!m_erased[m_index[k].sample]) f(m_index[k].sample);
            if (column == INT64_MAX) break;
            k = lowerBound(column + 1, y0);
        }
    }

private:
    struct Entry {
        int64_t x;
        int64_t y;
        int32_t sample;
    };

    void buildIndex() const;
    size_t lowerBound(int64_t x, int64_t y) const;

    std::vector<SamplePtInfo> m_samples;
    std::vector<GridCell> m_cells;
    std::vector<uint8_t> m_erased;
    std::vector<int32_t> m_marked;
    size_t m_alive = 0;
    mutable size_t m_first = 0;
    mutable bool m_dirty = false;
    mutable std::vector<Entry> m_index;
};

} // namespace support
