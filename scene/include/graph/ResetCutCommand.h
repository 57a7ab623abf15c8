#pragma once

#include <vector>

#include "graph/Command.h"

namespace graph {

// A run of cut replacements undone as one step. start() undoes the cuts,
// newest first; cancel() records them again in the active history, oldest
// first, so they are back on its undo side as they were.
//
// Each command has one owner at a time: the group owns its cuts while it is
// done (on the undo side) and hands them to the history when it is undone.
// Redoing it takes them back off the front of the undo side, where they
// must be found newest first; any other front refuses the redo, and the
// group drops its list so that it changes nothing from then on.
class ResetCutCommand : public Command {
public:
    // The commands come off the undo side, newest first; the group owns them.
    explicit ResetCutCommand(const std::vector<Command*>& commands);
    ~ResetCutCommand() override;

    void start() override;
    void cancel() override;

    // Whether the next start() can take the cuts back (always when it owns
    // them).
    bool canStart() const;
    bool ownsCommands() const { return m_owned; }
    const std::vector<Command*>& commands() const { return m_commands; }

private:
    bool takeBack();

    std::vector<Command*> m_commands;
    bool m_owned = true;
};

} // namespace graph
