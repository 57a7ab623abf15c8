#pragma once

namespace graph {

// One undoable change. start() performs it (again on redo, from the state
// cancel() left); cancel() reverses the last start(). Subclasses may add
// virtual operations after these.
class Command {
public:
    // doLimit: counts towards the undo limit of a history. undoLimit is
    // carried and reported but the redo side has no limit.
    Command(bool doLimit, bool undoLimit) : m_doLimit(doLimit), m_undoLimit(undoLimit) {}
    Command(const Command&) = delete;
    Command& operator=(const Command&) = delete;
    virtual ~Command() = default;

    virtual void start() = 0;
    virtual void cancel() = 0;
    virtual bool doLimit() const { return m_doLimit; }
    virtual bool undoLimit() const { return m_undoLimit; }

private:
    const bool m_doLimit;
    const bool m_undoLimit;
};

} // namespace graph
