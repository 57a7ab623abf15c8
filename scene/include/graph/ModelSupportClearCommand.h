#pragma once

#include <vector>

#include "graph/Command.h"
#include "graph/Model.h"
#include "graph/Support.h"
#include "graph/SupportParam.h"
#include "graph/SupportRaft.h"

namespace graph {

// Takes every support and the raft off the given models and drops the
// unattached supports; undo gives all of them back and restores the
// in-mode parameters.
class ModelSupportClearCommand : public Command {
public:
    // Reads the cache's in-mode parameters and unattached supports and each
    // model's supports and raft.
    explicit ModelSupportClearCommand(const ModelPtrs& models);
    ~ModelSupportClearCommand() override = default;

    void start() override;
    void cancel() override;

    const ModelPtrs& models() const { return m_models; }

private:
    SupportParam m_modeParam;
    ModelPtrs m_models;
    std::vector<SupportPtrs> m_supports;
    SupportRaftPtrs m_rafts;
    SupportPtrs m_unattached;
};

} // namespace graph
