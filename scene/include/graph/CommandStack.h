#pragma once

#include <deque>

#include "graph/Command.h"

namespace graph {

// One undo history: an undo side and a redo side, newest first. It owns
// every command on either side; at most 30 commands whose doLimit() is
// true are kept on the undo side.
class CommandStack {
public:
    static constexpr int kUndoLimit = 30;

    CommandStack() = default;
    CommandStack(const CommandStack&) = delete;
    CommandStack& operator=(const CommandStack&) = delete;
    ~CommandStack();

    // Runs start() first when asked; records the command and drops the redo
    // side. A null command is refused. When start() throws, nothing is
    // recorded and the caller keeps the command.
    bool callCommand(Command* command, bool execute);
    // With the limit rule: a 31st limited command discards the oldest
    // limited one and every unlimited command older than it.
    void pushUndoCommand(Command* command);
    bool undo();
    bool redo();
    bool canUndo() const { return !m_undo.empty(); }
    bool canRedo() const { return !m_redo.empty(); }
    Command* frontUndoCommand() const { return m_undo.empty() ? nullptr : m_undo.front(); }
    Command* frontRedoCommand() const { return m_redo.empty() ? nullptr : m_redo.front(); }
    // Hands the newest command over to the caller without cancelling it.
    Command* popUndoCommand();
    Command* popRedoCommand();
    void clearCommand();

    int limitedCount() const { return m_limited; }
    int undoCount() const { return static_cast<int>(m_undo.size()); }
    int redoCount() const { return static_cast<int>(m_redo.size()); }

private:
    void clearRedo();

    int m_limited = 0;
    std::deque<Command*> m_undo;
    std::deque<Command*> m_redo;
};

} // namespace graph
