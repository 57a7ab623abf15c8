#pragma once

#include <vector>

#include "graph/Command.h"
#include "graph/HoleStructure.h"
#include "graph/Model.h"

namespace graph {

// Drops every hole of the given models; undo hangs back the holes each had
// when the command was made.
class ModelHoleClearCommand : public Command {
public:
    explicit ModelHoleClearCommand(const ModelPtrs& models);
    ~ModelHoleClearCommand() override = default;

    void start() override;
    void cancel() override;

    const ModelPtrs& models() const { return m_models; }

private:
    ModelPtrs m_models;
    std::vector<HoleStructurePtrs> m_holes;
};

} // namespace graph
