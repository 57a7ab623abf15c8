#pragma once

#include <vector>

#include "graph/Support.h"

namespace graph {

// The edit-mode snapshot, held by Singleton<DataCache>. It keeps the
// supports placed during support editing that stand on no model; the scene
// draws them, frames them and offers them to support picks.
class DataCache {
public:
    DataCache() = default;
    DataCache(const DataCache&) = delete;
    DataCache& operator=(const DataCache&) = delete;

    void addUnattachedSupport(const SupportPtr& support) { m_unattached.push_back(support); }
    void clearUnattachedSupport() { m_unattached.clear(); }
    const std::vector<SupportPtr>& unattachedSupports() const { return m_unattached; }

private:
    std::vector<SupportPtr> m_unattached;
};

} // namespace graph
