#include "back/ComCmdQue.h"

#include <QMutexLocker>

void ComCmdQue::pushBack(QSharedPointer<ComCmd> cmd, int priority, bool dropSame)
{
    if (!cmd)
        return;
    QMutexLocker lock(&m_mutex);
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
    QMutexLocker lock(&m_mutex);
    m_pushed.wait(&m_mutex, ms);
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
        QMutexLocker lock(&m_mutex);
        dropped.swap(m_list);
    }
}

int ComCmdQue::size() const
{
    QMutexLocker lock(&m_mutex);
    return int(m_list.size());
}
