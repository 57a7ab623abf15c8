#pragma once

#include "back/Singleton.h"

#include <memory>
#include <mutex>

class ComCmd;
class ComConnection;

// Stand-in for the single-printer connection manager ComMgr, which does not
// exist yet: the two calls the print-upload task makes of it, with ComMgr's
// meaning, over one printer connection that its owner sets. When ComMgr
// comes, TaskStartPrint calls Singleton<ComMgr>'s putCmd and abortStartPrint
// instead and this file goes. Any thread.
class TaskPrintComLink : public Singleton<TaskPrintComLink> {
public:
    // The connection the commands go to; null for none.
    void setConnection(std::shared_ptr<ComConnection> connection);
    // Takes the command: appends it to the connection's queue and answers
    // true; without a connection (or one without a printer) it deletes the
    // command and answers false.
    bool putCmd(ComCmd* cmd, int priority, bool dropSame);
    // Breaks off the connection's upload, running or waiting.
    void abortStartPrint();

private:
    std::shared_ptr<ComConnection> connection() const;

    mutable std::mutex m_lock;
    std::shared_ptr<ComConnection> m_connection;
};
