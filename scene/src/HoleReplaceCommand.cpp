#include "graph/HoleReplaceCommand.h"

namespace graph {

HoleReplaceCommand::HoleReplaceCommand(const HoleStructurePtrs& addedHoles, const HoleStructurePtrs& removedHoles,
                                       const ModelPtrs& addedModels, const ModelPtrs& removedModels)
    : Command(true, true),
      m_addedHoles(addedHoles),
      m_removedHoles(removedHoles),
      m_addedModels(addedModels),
      m_removedModels(removedModels)
{
}

// Redo and undo of the stay come with the hole commands.
void HoleReplaceCommand::start() {}

void HoleReplaceCommand::cancel() {}

} // namespace graph
