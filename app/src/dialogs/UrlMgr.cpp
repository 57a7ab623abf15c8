/*
 * Races two test threads and turns the first good answer into the service URLs. Results arrive as
 * queued calls on the thread that made the manager, which fills the strings under the lock and
 * then emits urlSetted to wake the waiting callers. An empty base URL means that no choice has
 * been made yet, while "error" counts as a choice.
 */
#include "dialogs/UrlMgr.h"

#include "dialogs/OnlineCfg.h"
#include "dialogs/OnlineExit.h"
#include "dialogs/SpeedTestThd.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QMutexLocker>

#include <atomic>
#include <climits>

namespace {

const QString kError = QStringLiteral("error");

// Set once the first getAndWait has begun making the instance, so that an
// exit before it makes nothing.
std::atomic<bool> g_made{false};

} // namespace

UrlMgr::UrlMgr()
{
    g_made = true;
    const OnlineCfg cfg = OnlineCfg::current();
    m_testThds.push_back(new SpeedTestThd(cfg.primaryBase));
    m_testThds.push_back(new SpeedTestThd(cfg.alternativeBase));
    startTest();
}

void UrlMgr::startTest()
{
    if (OnlineExit::isRequested())
        return; // the program is closing: no test, every URL "error"
    for (SpeedTestThd* t : m_testThds) {
        connect(t, &SpeedTestThd::testFinished, this, &UrlMgr::onTestFinished);
        t->start(QThread::InheritPriority);
    }
}

void UrlMgr::onTestFinished(QString base)
{
    {
        QMutexLocker lock(&m_lock);
        // A result queued before the choice was made counts no more.
        if (!m_urls[BaseUrl].isEmpty())
            return;
    }
    if (!base.isEmpty()) {
        // The loser is cut off first, so that its failure is not counted, and its exit ends the
        // event loop its request waits in.
        for (SpeedTestThd* t : m_testThds) {
            if (t->isRunning()) {
                disconnect(t, &SpeedTestThd::testFinished, this, &UrlMgr::onTestFinished);
                t->exit(0);
            }
        }
        setAll(base);
        return;
    }
    // With two threads the first failure gives 1 and returns; the second gives 2 and settles on
    // "error".
    if (++m_failCnt < int(m_testThds.size()))
        return;
    setAll(QString());
}

void UrlMgr::setAll(const QString& base)
{
    {
        QMutexLocker lock(&m_lock);
        if (base.isEmpty()) {
            for (QString& u : m_urls)
                u = kError;
        } else {
            m_urls[BaseUrl] = base;
            m_urls[AdInfoUrl] = base + "adInfo";
            m_urls[FirmwareInfoUrl] = base + "firmwareInfo";
            m_urls[AppInfoUrl] = base + "appInfo";
        }
    }
    // Emitted after the lock is released: a directly connected slot that calls url() would
    // otherwise lock the same mutex twice.
    emit urlSetted();
}

QString UrlMgr::url(UrlId id) const
{
    if (id < BaseUrl || id > FirmwareInfoUrl)
        return QString();
    QMutexLocker lock(&m_lock);
    return m_urls[id];
}

QString UrlMgr::getAndWait(UrlId id)
{
    if (id < BaseUrl || id > FirmwareInfoUrl)
        return kError;
    if (OnlineExit::isRequested() && !g_made)
        return kError;
    UrlMgr* mgr = instance();
    QEventLoop loop;
    // Connected before the strings are read: a choice made in between
    // still ends the wait.
    connect(mgr, &UrlMgr::urlSetted, &loop, &QEventLoop::quit);
    connect(OnlineExit::instance(), &OnlineExit::requested, &loop, &QEventLoop::quit);
    QString url = mgr->url(id);
    if (url.isEmpty() && !OnlineExit::isRequested()) {
        // On the manager's own thread this loop also delivers the queued test results, without
        // which no choice would be made.
        loop.exec();
        url = mgr->url(id);
    }
    return url.isEmpty() ? kError : url;
}

bool UrlMgr::exit(unsigned long ms)
{
    return exitBy(ms == ULONG_MAX ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(qint64(ms)));
}

bool UrlMgr::exitBy(const QDeadlineTimer& deadline)
{
    OnlineExit::request();
    if (!g_made)
        return true;
    UrlMgr* mgr = instance();
    bool ended = true;
    for (SpeedTestThd* t : mgr->m_testThds)
        ended = t->wait(deadline) && ended;
    return ended;
}
