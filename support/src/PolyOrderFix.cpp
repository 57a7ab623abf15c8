/*
 * Gives rings the direction their nesting asks for: outer rings end with positive signed area,
 * holes with negative, reversed in place. The steps pass data on through member vectors that share
 * one index, the position in the area order, so sorting comes first, then boxes, the tree and the
 * reversal. The members point into the caller's rings and are emptied at the end.
 */
#include "support/PolyOrderFix.h"

#include <algorithm>
#include <cmath>

#include "support/BoostGeo.h"
#include "support/Polygon.h"

namespace support {

void PolyOrderFix::fixPointOrder(Paths& rings)
{
    sortByArea(rings);
    getAabbs();
    genPolyTree();
    fixOrder();
    clear();
}

void PolyOrderFix::sortByArea(Paths& rings)
{
    m_sorted.clear();
    m_sorted.reserve(rings.size());
    for (Path& ring : rings) m_sorted.emplace_back(&ring, ClipperLib::Area(ring));
    std::sort(m_sorted.begin(), m_sorted.end(),
              [](const auto& a, const auto& b) { return std::fabs(a.second) < std::fabs(b.second); });
}

void PolyOrderFix::getAabbs()
{
    m_boxes.clear();
    m_boxes.reserve(m_sorted.size());
    for (const auto& entry : m_sorted) m_boxes.push_back(Polygon::aabb(*entry.first));
}

void PolyOrderFix::genPolyTree()
{
    const size_t n = m_sorted.size();
    m_parents.assign(n, -1);
    m_children.assign(n, {});
    for (size_t i = 0; i < n; ++i) {
        // Sorted by area, so the first covering ring is the smallest one.
        for (size_t j = i + 1; j < n; ++j) {
            // The box test comes first, so the ring test runs only for a ring whose box lies
            // inside.
            if (m_boxes[j].contains(m_boxes[i]) && BoostGeo::isCoveredByRing(*m_sorted[i].first, *m_sorted[j].first)) {
                m_parents[i] = static_cast<int32_t>(j);
                break;
            }
        }
    }
    for (size_t i = 0; i < n; ++i)
        if (m_parents[i] >= 0) m_children[m_parents[i]].push_back(static_cast<int32_t>(i));
}

void PolyOrderFix::fixOrder()
{
    for (size_t i = 0; i < m_sorted.size(); ++i)
        if (m_parents[i] < 0) fixOrder(static_cast<int>(i));
}

// Nested rings of area 100, 50 and 10 end as 100, -50 and 10. The stored areas go stale after a
// reversal, but a ring has one parent and is visited once.
void PolyOrderFix::fixOrder(int ring)
{
    if (m_sorted[ring].second < 0.0) std::reverse(m_sorted[ring].first->begin(), m_sorted[ring].first->end());
    for (int32_t hole : m_children[ring]) {
        if (m_sorted[hole].second > 0.0) std::reverse(m_sorted[hole].first->begin(), m_sorted[hole].first->end());
        for (int32_t island : m_children[hole]) fixOrder(island);
    }
}

void PolyOrderFix::clear()
{
    m_sorted = {};
    m_boxes = {};
    m_parents = {};
    m_children = {};
}

} // namespace support
