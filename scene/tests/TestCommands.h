/*
 * Lets a test check what became of its commands: each CountingCommand writes its id into a shared
 * Log when it starts, is cancelled or is destroyed.
 */
#pragma once

#include <stdexcept>
#include <vector>

#include "graph/Command.h"

namespace testcommand {

// What happened to the commands of one test, by id.
struct Log {
    std::vector<int> started;
    std::vector<int> cancelled;
    std::vector<int> deleted;
};

class CountingCommand : public graph::Command {
public:
    // The destructor writes to log as well, so log must outlive the command.
    CountingCommand(Log& log, int id, bool limited, bool throws = false)
        : Command(limited, !limited), m_log(log), m_id(id), m_throws(throws)
    {
    }
    ~CountingCommand() override { m_log.deleted.push_back(m_id); }
    void start() override
    {
        // Throwing before the push keeps a failed start out of started.
        if (m_throws) {
            throw std::runtime_error("start failed");
        }
        m_log.started.push_back(m_id);
    }
    void cancel() override { m_log.cancelled.push_back(m_id); }
    int id() const { return m_id; }

private:
    Log& m_log;
    int m_id;
    bool m_throws;
};

} // namespace testcommand
