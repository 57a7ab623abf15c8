/*
 * Sends each undo and redo request to the CommandStack of the render mode in force, so a command
 * recorded in one mode is not undone from another. The stack is looked up through the Scene
 * singleton on each call and no choice is kept in between. The mode value serves directly as array
 * index, so it must lie in 0 to kHistoryCount - 1.
 */
#include "graph/CommandManager.h"

#include <cassert>

#include "graph/Scene.h"
#include "graph/Singleton.h"

namespace graph {

CommandStack& CommandManager::stack(RenderMode mode)
{
    int index = static_cast<int>(mode);
    assert(index >= 0 && index < kHistoryCount);
    return m_stacks[static_cast<size_t>(index)];
}

CommandStack& CommandManager::activeStack()
{
    const Scene* scene = Singleton<Scene>::instance();
    // With the flag off the model history is used, whatever getRenderMode() would return.
    return stack(scene->renderModeFlag() ? scene->getRenderMode() : RENDER_MODE_MODEL);
}

bool CommandManager::callCommand(Command* command, bool execute)
{
    return activeStack().callCommand(command, execute);
}

bool CommandManager::undo()
{
    return activeStack().undo();
}

bool CommandManager::redo()
{
    return activeStack().redo();
}

bool CommandManager::canUndo()
{
    return activeStack().canUndo();
}

bool CommandManager::canRedo()
{
    return activeStack().canRedo();
}

Command* CommandManager::frontUndoCommand()
{
    return activeStack().frontUndoCommand();
}

Command* CommandManager::frontRedoCommand()
{
    return activeStack().frontRedoCommand();
}

Command* CommandManager::popUndoCommand()
{
    return activeStack().popUndoCommand();
}

void CommandManager::clearCommand()
{
    activeStack().clearCommand();
}

} // namespace graph
