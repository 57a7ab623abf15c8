#pragma once

#include <memory>
#include <vector>

#include "graph/Support.h"
#include "graph/SupportBatch.h"

namespace graph {

// A model's supports spread over batches, each support in the first batch
// with room; a new batch opens when none has room.
class SupportBatchRender {
public:
    SupportBatchRender() = default;
    SupportBatchRender(const SupportBatchRender&) = delete;
    SupportBatchRender& operator=(const SupportBatchRender&) = delete;

    void addSupport(const SupportPtr& support);
    void addSupports(const std::vector<SupportPtr>& supports);
    // Emptied batches stay.
    void removeSupport(const SupportPtr& support);
    void removeSupports(const std::vector<SupportPtr>& supports);
    // Unlinks every support and drops the batches.
    void clearSupport();
    void needUpdate();
    void render();
    bool isValid() const { return !m_batches.empty(); }
    const std::vector<std::shared_ptr<SupportBatch>>& batches() const { return m_batches; }

private:
    std::vector<std::shared_ptr<SupportBatch>> m_batches;
};

} // namespace graph
