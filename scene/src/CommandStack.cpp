/*
 * Keeps an undo and a redo list, newest command at the front, and owns the commands in them. Undo
 * and redo move a command from one list to the other, while a newly called command empties the
 * redo list. m_limited counts the undo entries whose doLimit() is true, so code that takes one out
 * must lower it.
 */
#include "graph/CommandStack.h"

namespace graph {

CommandStack::~CommandStack()
{
    clearCommand();
}

bool CommandStack::callCommand(Command* command, bool execute)
{
    if (!command) {
        return false;
    }
    if (execute) {
        command->start();
    }
    // With execute false the command is recorded without start() being run.
    pushUndoCommand(command);
    clearRedo();
    return true;
}

void CommandStack::pushUndoCommand(Command* command)
{
    if (!command) {
        return;
    }
    m_undo.push_front(command);
    if (!command->doLimit()) {
        return;
    }
    // Below the limit only the count grows. At the limit, unlimited commands older than the oldest
    // limited one are deleted along with it, so the history stays unbroken.
    if (m_limited < kUndoLimit) {
        ++m_limited;
        return;
    }
    // The count stays at the limit: one limited command leaves for the new one.
    while (!m_undo.empty()) {
        Command* oldest = m_undo.back();
        m_undo.pop_back();
        bool limited = oldest->doLimit();
        delete oldest;
        if (limited) {
            break;
        }
    }
}

bool CommandStack::undo()
{
    if (m_undo.empty()) {
        return false;
    }
    Command* command = m_undo.front();
    m_undo.pop_front();
    if (command->doLimit()) {
        --m_limited;
    }
    command->cancel();
    m_redo.push_front(command);
    return true;
}

bool CommandStack::redo()
{
    if (m_redo.empty()) {
        return false;
    }
    Command* command = m_redo.front();
    m_redo.pop_front();
    if (!command) {
        return false;
    }
    command->start();
    // callCommand() would not do here: it clears the redo commands still waiting.
    pushUndoCommand(command);
    return true;
}

// Hands ownership to the caller; the command is neither cancelled nor put on the redo list.
Command* CommandStack::popUndoCommand()
{
    if (m_undo.empty()) {
        return nullptr;
    }
    Command* command = m_undo.front();
    m_undo.pop_front();
    if (command->doLimit()) {
        --m_limited;
    }
    return command;
}

Command* CommandStack::popRedoCommand()
{
    if (m_redo.empty()) {
        return nullptr;
    }
    Command* command = m_redo.front();
    m_redo.pop_front();
    return command;
}

void CommandStack::clearRedo()
{
    while (!m_redo.empty()) {
        Command* command = m_redo.front();
        m_redo.pop_front();
        delete command;
    }
}

void CommandStack::clearCommand()
{
    while (!m_undo.empty()) {
        Command* command = m_undo.front();
        m_undo.pop_front();
        delete command;
    }
    clearRedo();
    m_limited = 0;
}

} // namespace graph
