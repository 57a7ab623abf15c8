#pragma once

#include <array>

#include "graph/Command.h"
#include "graph/CommandStack.h"
#include "graph/GraphTypes.h"

namespace graph {

// The undo manager, held by Singleton<CommandManager>: one history per
// render mode. Every operation works on the active history: the current
// render mode's while the scene's render-mode flag is set, else mode 0's.
// GUI thread only.
class CommandManager {
public:
    static constexpr int kHistoryCount = 5;

    CommandManager() = default;
    CommandManager(const CommandManager&) = delete;
    CommandManager& operator=(const CommandManager&) = delete;

    // The history takes the command; false for null.
    bool callCommand(Command* command, bool execute);
    bool undo();
    bool redo();
    bool canUndo();
    bool canRedo();
    Command* frontUndoCommand();
    Command* frontRedoCommand();
    Command* popUndoCommand();
    // Empties the active history only.
    void clearCommand();

    CommandStack& activeStack();
    // The history of one render mode, whichever is active.
    CommandStack& stack(RenderMode mode);

private:
    std::array<CommandStack, kHistoryCount> m_stacks;
};

} // namespace graph
