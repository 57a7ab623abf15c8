#pragma once

namespace graph {

// Batched drawing of supports; the scene keeps one for the preview support.
class SupportBatch {
public:
    SupportBatch() = default;
    SupportBatch(const SupportBatch&) = delete;
    SupportBatch& operator=(const SupportBatch&) = delete;
    virtual ~SupportBatch() = default;
};

} // namespace graph
