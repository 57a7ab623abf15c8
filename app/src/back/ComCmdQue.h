#pragma once

#include "back/ComCmd.h"

#include <QMutex>
#include <QSharedPointer>
#include <QWaitCondition>

#include <list>

// The queue between the threads that ask for printer commands and the one
// thread that talks to the printer. Ordered by ascending priority number,
// equal numbers in push order; the front runs first. In use: 0 the
// reconnect of the single-connection path, 3 every command a window asks
// for, 5 the status poll. Every operation holds the queue's own lock and
// takes no other.
class ComCmdQue {
public:
    // Queues the command behind every queued command of the same or a
    // smaller number. With dropSame nothing is queued when a command of the
    // same class already waits (the caller's reference then is the last).
    // Wakes one waiting consumer.
    void pushBack(QSharedPointer<ComCmd> cmd, int priority, bool dropSame);
    // Waits up to ms every time, also with commands queued (a push ends the
    // wait early), then takes the front command; null when the queue is
    // empty. The consumer thread only.
    QSharedPointer<ComCmd> popFront(unsigned long ms);
    // Drops every command; those whose last reference that was are deleted
    // after the lock is released (a print start reports from its destructor).
    void clear();
    int size() const;

private:
    struct Entry {
        QSharedPointer<ComCmd> cmd;
        int priority;
    };
    mutable QMutex m_mutex;
    QWaitCondition m_pushed;
    std::list<Entry> m_list;
};
