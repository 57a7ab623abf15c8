#include "graph/ResetCutCommand.h"

#include <cstddef>

#include "graph/CommandManager.h"
#include "graph/Singleton.h"

namespace graph {
namespace {

CommandStack& activeHistory()
{
    return Singleton<CommandManager>::instance()->activeStack();
}

} // namespace

ResetCutCommand::ResetCutCommand(const std::vector<Command*>& commands) : Command(false, false), m_commands(commands)
{
}

ResetCutCommand::~ResetCutCommand()
{
    if (m_owned) {
        for (Command* command : m_commands) {
            delete command;
        }
    }
}

bool ResetCutCommand::canStart() const
{
    if (m_owned) {
        return true;
    }
    // The cuts went back newest at the front and nothing may have come
    // between. The history shows only its front, so look by taking them off
    // and putting them back (the limited count ends where it began).
    CommandStack& history = activeHistory();
    std::vector<Command*> taken;
    bool match = true;
    for (Command* expected : m_commands) {
        if (history.frontUndoCommand() != expected) {
            match = false;
            break;
        }
        taken.push_back(history.popUndoCommand());
    }
    for (auto it = taken.rbegin(); it != taken.rend(); ++it) {
        history.pushUndoCommand(*it);
    }
    return match;
}

bool ResetCutCommand::takeBack()
{
    if (!canStart()) {
        return false;
    }
    CommandStack& history = activeHistory();
    for (std::size_t i = 0; i < m_commands.size(); ++i) {
        history.popUndoCommand();
    }
    m_owned = true;
    return true;
}

void ResetCutCommand::start()
{
    if (!m_owned && !takeBack()) {
        // Refused: the cuts stay where the history holds them.
        m_commands.clear();
        return;
    }
    for (Command* command : m_commands) {
        command->cancel();
    }
}

void ResetCutCommand::cancel()
{
    if (!m_owned) {
        return;
    }
    CommandManager* manager = Singleton<CommandManager>::instance();
    // Handed over one by one: a command the history has taken is no longer
    // the group's to delete.
    m_owned = false;
    for (auto it = m_commands.rbegin(); it != m_commands.rend(); ++it) {
        manager->callCommand(*it, true);
    }
}

} // namespace graph
