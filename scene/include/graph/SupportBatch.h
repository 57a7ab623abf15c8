#pragma once

#include <vector>

#include "graph/Support.h"

namespace graph {

// The supports drawn together in one call, up to kMaxFacets triangles. The
// scene keeps one for the preview support; a model keeps a set of them.
class SupportBatch {
public:
    static constexpr int kMaxFacets = 10000;

    SupportBatch() = default;
    SupportBatch(const SupportBatch&) = delete;
    SupportBatch& operator=(const SupportBatch&) = delete;
    virtual ~SupportBatch() = default;

    // True when the support would pass the limit (nothing changes). The
    // caller links the support to the batch.
    bool addSupport(const SupportPtr& support);
    // True when the support is not in the batch; otherwise unlinks it.
    bool removeSupport(const SupportPtr& support);
    // Unlinks and drops every support.
    void clearSupport();
    void needUpdate() { m_dirty = true; }
    bool isDirty() const { return m_dirty; }
    int facetCount() const { return m_facetCount; }
    const std::vector<SupportPtr>& supports() const { return m_supports; }

    virtual void render() {}

protected:
    bool m_dirty = false;
    int m_facetCount = 0;
    std::vector<SupportPtr> m_supports;
};

} // namespace graph
