#include "graph/SupportBatch.h"

#include <algorithm>

namespace graph {

bool SupportBatch::addSupport(const SupportPtr& support)
{
    const int facets = support->facetCount();
    if (m_facetCount + facets > kMaxFacets) {
        return true;
    }
    m_supports.push_back(support);
    m_facetCount += facets;
    m_dirty = true;
    return false;
}

bool SupportBatch::removeSupport(const SupportPtr& support)
{
    auto it = std::find(m_supports.begin(), m_supports.end(), support);
    if (it == m_supports.end()) {
        return true;
    }
    m_supports.erase(it);
    support->setSupportBatch(nullptr);
    m_facetCount -= support->facetCount();
    m_dirty = true;
    return false;
}

void SupportBatch::clearSupport()
{
    for (const SupportPtr& s : m_supports) {
        s->setSupportBatch(nullptr);
    }
    m_supports.clear();
    m_facetCount = 0;
    m_dirty = true;
}

} // namespace graph
