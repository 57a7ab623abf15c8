#include "back/ComCmdQue.h"

#include "back/SanitizerSync.h"

#include <QMutexLocker>

namespace {

// The queue's lock. Qt takes a contended mutex, and retakes it after a
// wait, inside its library, where a thread sanitizer does not see the
// hand-over: it is announced here.
class QueLock {
public:
    explicit QueLock(QMutex* m)
        : m_lock(m)
    {
        announceAcquire(m);
    }
    ~QueLock() { announceRelease(m_lock.mutex()); }
    void wait(QWaitCondition& cond, unsigned long ms)
    {
        announceRelease(m_lock.mutex());
        cond.wait(m_lock.mutex(), ms);
        announceAcquire(m_lock.mutex());
    }

private:
    QMutexLocker m_lock;
};

} // namespace

void ComCmdQue::pushBack(QSharedPointer<ComCmd> cmd, int priority, bool dropSame)
{
    if (!cmd)
        return;
    QueLock lock(&m_mutex);
    if (dropSame)
        for (const Entry& e : m_list)
            if (cmd->isSame(*e.cmd))
                return;
    auto at = m_list.end();
    while (at != m_list.begin() && std::prev(at)->priority > priority)
        --at;
    m_list.insert(at, Entry{std::move(cmd), priority});
    m_pushed.wakeOne();
}

QSharedPointer<ComCmd> ComCmdQue::popFront(unsigned long ms)
{
    QueLock lock(&m_mutex);
    lock.wait(m_pushed, ms);
    if (m_list.empty())
        return QSharedPointer<ComCmd>();
    QSharedPointer<ComCmd> front = std::move(m_list.front().cmd);
    m_list.pop_front();
    return front;
}

void ComCmdQue::clear()
{
    std::list<Entry> dropped;
    {
        QueLock lock(&m_mutex);
        dropped.swap(m_list);
    }
}

int ComCmdQue::size() const
{
    QueLock lock(&m_mutex);
    return int(m_list.size());
}
