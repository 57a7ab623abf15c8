#pragma once

#include <vector>

#include "graph/Command.h"
#include "graph/HoleStructure.h"
#include "graph/Model.h"

namespace graph {

// A hole that kept its place through a stay but changed shape or size.
struct HoleParamChange {
    HoleStructurePtr hole;
    HoleParam before;
    HoleParam after;
};
using HoleParamChanges = std::vector<HoleParamChange>;

// One stay in the drain-hole mode as one step of the model history: the
// holes and models added and removed since the mode began, and the holes
// reshaped. Recorded without being run: the scene already shows the result.
// Each hole's parent is read when the command runs; the edit-mode cache is
// not touched, the mode has ended.
class HoleReplaceCommand : public Command {
public:
    HoleReplaceCommand(const HoleStructurePtrs& addedHoles, const HoleStructurePtrs& removedHoles,
                       const ModelPtrs& addedModels, const ModelPtrs& removedModels,
                       const HoleParamChanges& reshaped = {});
    ~HoleReplaceCommand() override = default;

    void start() override;
    void cancel() override;

    const HoleStructurePtrs& addedHoles() const { return m_addedHoles; }
    const HoleStructurePtrs& removedHoles() const { return m_removedHoles; }
    const ModelPtrs& addedModels() const { return m_addedModels; }
    const ModelPtrs& removedModels() const { return m_removedModels; }
    const HoleParamChanges& reshaped() const { return m_reshaped; }

private:
    HoleStructurePtrs m_addedHoles;
    HoleStructurePtrs m_removedHoles;
    ModelPtrs m_addedModels;
    ModelPtrs m_removedModels;
    HoleParamChanges m_reshaped;
};

} // namespace graph
