#include "back/CollisionCheck.h"

#include "back/GraphMgr.h"

#include <QCoreApplication>

#include <cassert>
#include <climits>
#include <utility>

CollisionCheck::CollisionCheck()
{
    // Made on the GUI thread: onCheckEnded runs there.
    assert(QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread());
    qRegisterMetaType<CollisionResult>("CollisionResult");
    qRegisterMetaType<CollisionResult>("std::map<graph::ModelPtr,bool>");
    connect(this, &CollisionCheck::checkEnded, this, &CollisionCheck::onCheckEnded, Qt::QueuedConnection);
    start(QThread::InheritPriority);
}

void CollisionCheck::needCheck()
{
    std::vector<graph::CollisionInfo> infos;
    GraphMgr* graph = Singleton<GraphMgr>::instance();
    graph->collisionModelInfos(infos);
    if (infos.size() < 2) {
        // A verdict of its own: a test still running on an earlier scene
        // must not mark the model afterwards, and the entries handed over
        // before are let go here.
        synchronousCheckDone();
        std::vector<graph::CollisionInfo> earlier;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            std::swap(m_pending, earlier);
        }
        if (infos.size() == 1)
            graph->setModelCollision({{infos.front().model, false}});
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The previous entries are dropped here, on the GUI thread.
        std::swap(m_pending, infos);
        m_generation = s_synchronousChecks;
    }
    m_wake.set(true);
}

std::vector<graph::CollisionInfo> CollisionCheck::collisionInfos() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_pending;
}

bool CollisionCheck::exit(int ms)
{
    m_quit = true;
    m_wake.set(true);
    return wait(ms < 0 ? ULONG_MAX : static_cast<unsigned long>(ms));
}

void CollisionCheck::onCheckEnded(const CollisionResult& result)
{
    Returned back;
    bool matched = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_returned.empty()) {
            back = std::move(m_returned.front());
            m_returned.erase(m_returned.begin());
            matched = true;
        }
    }
    if (!matched || back.generation == s_synchronousChecks)
        Singleton<GraphMgr>::instance()->setModelCollision(result);
    // back goes here, on the GUI thread, with the last references the
    // collision thread had.
}

void CollisionCheck::synchronousCheckDone()
{
    ++s_synchronousChecks;
}

void CollisionCheck::setTester(const Tester& tester)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_tester = tester;
}

void CollisionCheck::run()
{
    if (m_quit)
        return;
    for (;;) {
        m_wake.waitTrue(ULONG_MAX);
        // Cleared before the copy: a hand-over during the copy or the test
        // is never lost.
        m_wake.set(false);
        Returned work;
        Tester tester;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            work.infos = m_pending;
            work.generation = m_generation;
            tester = m_tester;
        }
        if (tester)
            tester(work.infos);
        else
            Singleton<GraphMgr>::instance()->collisionCheck(work.infos);
        for (const graph::CollisionInfo& info : work.infos)
            work.result[info.model] = info.collide;
        {
            // Parked before the result leaves, so that this thread holds
            // nothing of a model once the GUI thread may have taken it.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_returned.push_back(std::move(work));
            emit checkEnded(m_returned.back().result);
        }
        if (m_quit)
            return;
    }
}
