#pragma once

#include <vector>

#include "graph/Command.h"
#include "graph/DataCache.h"

namespace graph {

// One stay in the support mode as one step of the model history: the
// supports added and removed since the mode began, and the rafts the
// models had then. Recorded without being run: the scene already shows
// the result.
class SupportReplaceCommand : public Command {
public:
    // Reads the parameters (already exchanged by the mode switch), each
    // support's parent and each scene model's lowest z from the cache and
    // the scene.
    SupportReplaceCommand(const SupportPtrs& added, const SupportPtrs& removed, const ModelRaftMap& rafts);
    ~SupportReplaceCommand() override = default;

    void start() override;
    void cancel() override;

    const SupportPtrs& added() const { return m_added; }
    const SupportPtrs& removed() const { return m_removed; }
    const ModelRaftMap& rafts() const { return m_rafts; }
    const SupportParam& newParam() const { return m_newParam; }
    const SupportParam& oldParam() const { return m_oldParam; }
    // Per scene model at construction: its lowest z and its lift since the
    // mode began (0 without a cached height).
    const std::vector<float>& modelZ() const { return m_zEnd; }
    const std::vector<float>& modelLift() const { return m_lift; }

private:
    SupportParam m_newParam;
    SupportParam m_oldParam;
    SupportPtrs m_added;
    ModelPtrs m_addedParents;
    SupportPtrs m_removed;
    ModelPtrs m_removedParents;
    ModelRaftMap m_rafts;
    ModelPtrs m_models;
    std::vector<float> m_zEnd;
    std::vector<float> m_lift;
};

} // namespace graph
