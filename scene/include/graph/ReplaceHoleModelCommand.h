#pragma once

#include <vector>

#include "graph/Command.h"
#include "graph/HoleStructure.h"
#include "graph/Model.h"

namespace graph {

// Puts the hole-cut models in the place of their sources, in the drain-hole
// mode's history. Holds the old models and their holes, so an undo brings
// back the very same objects.
class ReplaceHoleModelCommand : public Command {
public:
    ReplaceHoleModelCommand(const ModelPtrs& newModels, const ModelPtrs& oldModels);
    ~ReplaceHoleModelCommand() override = default;

    void start() override;
    void cancel() override;

    const ModelPtrs& newModels() const { return m_newModels; }
    const ModelPtrs& oldModels() const { return m_oldModels; }

private:
    ModelPtrs m_newModels;
    ModelPtrs m_oldModels;
    // Each old model's holes when the command was made.
    std::vector<HoleStructurePtrs> m_holes;
};

// The command for the results of splitModelHoles; null (nothing to record)
// when the lists hold no model.
ReplaceHoleModelCommand* makeReplaceHoleModelCommand(const ModelPtrs& oldModels,
                                                     const std::vector<ModelPtrs>& newLists);

} // namespace graph
