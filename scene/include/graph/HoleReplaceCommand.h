#pragma once

#include "graph/Command.h"
#include "graph/HoleStructure.h"
#include "graph/Model.h"

namespace graph {

// One stay in the drain-hole mode as one step of the model history: the
// holes and models added and removed since the mode began. Recorded without
// being run: the scene already shows the result.
class HoleReplaceCommand : public Command {
public:
    HoleReplaceCommand(const HoleStructurePtrs& addedHoles, const HoleStructurePtrs& removedHoles,
                       const ModelPtrs& addedModels, const ModelPtrs& removedModels);
    ~HoleReplaceCommand() override = default;

    void start() override;
    void cancel() override;

    const HoleStructurePtrs& addedHoles() const { return m_addedHoles; }
    const HoleStructurePtrs& removedHoles() const { return m_removedHoles; }
    const ModelPtrs& addedModels() const { return m_addedModels; }
    const ModelPtrs& removedModels() const { return m_removedModels; }

private:
    HoleStructurePtrs m_addedHoles;
    HoleStructurePtrs m_removedHoles;
    ModelPtrs m_addedModels;
    ModelPtrs m_removedModels;
};

} // namespace graph
