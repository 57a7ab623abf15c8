/*
 * Keeps samples in parallel arrays under one number and erases by flag, so numbers stay valid.
 * Inserting marks the cell index as stale, and the next cell query rebuilds it; erasing does not,
 * since queries skip flagged samples.
 */
#include "SampleGrid.h"

#include <algorithm>

namespace support {

void SampleGrid::clear()
{
    m_samples.clear();
    m_cells.clear();
    m_erased.clear();
    m_marked.clear();
    m_index.clear();
    m_alive = 0;
    m_first = 0;
    m_dirty = false;
}

int32_t SampleGrid::insert(const GridCell& cell, const SamplePtInfo& sample)
{
    m_samples.push_back(sample);
    m_cells.push_back(cell);
    m_erased.push_back(0);
    ++m_alive;
    m_dirty = true;
    return static_cast<int32_t>(m_samples.size() - 1);
}

// Flags are only reset by clear, so the cursor never has to move back, and repeated calls walk the
// array once in total.
int32_t SampleGrid::first() const
{
    while (m_first < m_samples.size() && m_erased[m_first]) ++m_first;
    return m_first < m_samples.size() ? static_cast<int32_t>(m_first) : -1;
}

int32_t SampleGrid::firstUnvisited() const
{
    for (size_t i = m_first; i < m_samples.size(); ++i)
        if (!m_erased[i] && !m_samples[i].visited) return static_cast<int32_t>(i);
    return -1;
}

// A sample whose visited flag is already set is not listed, so removeVisited will not erase it
// unless an earlier call here listed it.
void SampleGrid::markVisited(int32_t i)
{
    if (m_samples[i].visited) return;
    m_samples[i].visited = true;
    m_marked.push_back(i);
}

void SampleGrid::removeVisited()
{
    for (int32_t i : m_marked) {
        // Skipping erased numbers keeps m_alive from being lowered twice.
        if (m_erased[i]) continue;
        m_erased[i] = 1;
        --m_alive;
    }
    m_marked.clear();
}

void SampleGrid::buildIndex() const
{
    m_index.resize(m_samples.size());
    for (size_t i = 0; i < m_samples.size(); ++i)
        m_index[i] = Entry{m_cells[i].x, m_cells[i].y, static_cast<int32_t>(i)};
    // Stable: samples of one cell stay in insertion order.
    std::stable_sort(m_index.begin(), m_index.end(),
                     [](const Entry& a, const Entry& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    m_dirty = false;
}

size_t SampleGrid::lowerBound(int64_t x, int64_t y) const
{
    auto it = std::lower_bound(m_index.begin(), m_index.end(), Entry{x, y, 0},
                               [](const Entry& a, const Entry& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    return static_cast<size_t>(it - m_index.begin());
}

} // namespace support
