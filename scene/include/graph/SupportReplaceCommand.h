#pragma once

#include <vector>

#include "graph/Command.h"
#include "graph/DataCache.h"
#include "graph/SupportState.h"

namespace graph {

// One stay in the support mode as one step of the model history. Recorded
// without being run: the scene already shows the result. Undo puts back
// what the snapshot held (every support on its model with its placement
// and shape, the rafts with theirs, the models at their heights), redo
// the state at the end of the stay.
class SupportReplaceCommand : public Command {
public:
    // Reads the parameters (already exchanged by the mode switch), the
    // snapshot and each scene model's lowest z from the cache and the scene.
    SupportReplaceCommand(const SupportPtrs& added, const SupportPtrs& removed, const ModelRaftMap& rafts);
    ~SupportReplaceCommand() override = default;

    void start() override;
    void cancel() override;
    // Exchanges each model's raft with the one kept for it.
    void updateRaft();

    const SupportPtrs& added() const { return m_added; }
    const SupportPtrs& removed() const { return m_removed; }
    const ModelRaftMap& rafts() const { return m_rafts; }
    const SupportParam& newParam() const { return m_newParam; }
    const SupportParam& oldParam() const { return m_oldParam; }
    // Per scene model at construction, in scene order: the model, its
    // lowest z and its lift since the mode began (0 without a cached height).
    const ModelPtrs& models() const { return m_models; }
    const std::vector<float>& modelZ() const { return m_zEnd; }
    const std::vector<float>& modelLift() const { return m_lift; }

private:
    static void putBack(const SupportStates& states);
    void moveModelsTo(const std::vector<float>& heights);
    void placeRafts(const ModelMatrixMap& matrices);

    SupportParam m_newParam;
    SupportParam m_oldParam;
    SupportPtrs m_added;
    ModelPtrs m_addedParents;
    SupportPtrs m_removed;
    // The model each removed support was taken from.
    ModelPtrs m_removedParents;
    ModelRaftMap m_rafts;
    ModelPtrs m_models;
    std::vector<float> m_zStart;
    std::vector<float> m_zEnd;
    std::vector<float> m_lift;
    // The snapshot's supports as they stood when the mode began.
    SupportStates m_before;
    // The added supports and the snapshot supports still standing, as they
    // stood when the mode ended.
    SupportStates m_after;
    ModelMatrixMap m_raftsBefore;
    ModelMatrixMap m_raftsAfter;
};

} // namespace graph
