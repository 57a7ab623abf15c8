#pragma once

#include "graph/Command.h"
#include "graph/HoleStructure.h"
#include "graph/Model.h"

namespace graph {

// Takes holes off the models they hung on when the command was made; holes
// on no model are skipped.
class HoleRemoveCommand : public Command {
public:
    explicit HoleRemoveCommand(const HoleStructurePtrs& holes);
    ~HoleRemoveCommand() override = default;

    void start() override;
    void cancel() override;

    const HoleStructurePtrs& holes() const { return m_holes; }

private:
    HoleStructurePtrs m_holes;
    // By position in m_holes; null for a hole on no model.
    ModelPtrs m_parents;
};

} // namespace graph
