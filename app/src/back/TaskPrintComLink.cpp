/*
 * Forwards print commands to a shared connection, which is copied out under the lock so that the
 * call itself runs unlocked and the connection outlives it.
 */
#include "back/TaskPrintComLink.h"

#include "back/ComCmd.h"
#include "back/ComConnection.h"

void TaskPrintComLink::setConnection(std::shared_ptr<ComConnection> connection)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_connection = std::move(connection);
}

std::shared_ptr<ComConnection> TaskPrintComLink::connection() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_connection;
}

bool TaskPrintComLink::putCmd(ComCmd* cmd, int priority, bool dropSame)
{
    if (const std::shared_ptr<ComConnection> c = connection())
        return c->putCmd(cmd, priority, dropSame);
    // The command was handed over for good, so with no connection it has to be freed here.
    delete cmd;
    return false;
}

void TaskPrintComLink::abortStartPrint()
{
    if (const std::shared_ptr<ComConnection> c = connection())
        c->abortStartPrint();
}
