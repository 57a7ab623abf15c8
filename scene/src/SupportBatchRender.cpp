/*
 * Spreads supports over as many batches as their facet limit demands and passes drawing and
 * updates on to them. A new support goes to the first batch with room. Batches emptied by removals
 * stay in the list and can be filled again.
 */
#include "graph/SupportBatchRender.h"

namespace graph {

void SupportBatchRender::addSupport(const SupportPtr& support)
{
    for (const auto& batch : m_batches) {
        if (!batch->addSupport(support)) {
            support->setSupportBatch(batch);
            return;
        }
    }
    // A new batch is empty and so takes a support of whatever size; its result needs no check.
    auto batch = std::make_shared<SupportBatch>();
    batch->addSupport(support);
    support->setSupportBatch(batch);
    m_batches.push_back(batch);
}

void SupportBatchRender::addSupports(const std::vector<SupportPtr>& supports)
{
    for (const SupportPtr& s : supports) {
        addSupport(s);
    }
}

void SupportBatchRender::removeSupport(const SupportPtr& support)
{
    // Batches that do not hold the support leave it untouched, so asking each one is harmless.
    for (const auto& batch : m_batches) {
        batch->removeSupport(support);
    }
}

void SupportBatchRender::removeSupports(const std::vector<SupportPtr>& supports)
{
    for (const SupportPtr& s : supports) {
        removeSupport(s);
    }
}

void SupportBatchRender::clearSupport()
{
    for (const auto& batch : m_batches) {
        batch->clearSupport();
    }
    m_batches.clear();
}

void SupportBatchRender::needUpdate()
{
    for (const auto& batch : m_batches) {
        batch->needUpdate();
    }
}

void SupportBatchRender::render()
{
    for (const auto& batch : m_batches) {
        batch->render();
    }
}

} // namespace graph
