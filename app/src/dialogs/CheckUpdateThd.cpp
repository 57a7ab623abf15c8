/*
 * Runs a worker that fetches the update description, compares versions and reports through
 * checkDone. startCheck() stores the request, counts it and wakes run(), which answers all
 * requests counted so far with one outcome. readData() leaves the download link and the intro text
 * in members that the GUI thread fetches through the locked getters when the signal reaches it. An
 * empty link after a successful read means that there is nothing newer.
 */
#include "dialogs/CheckUpdateThd.h"

#include "back/AppVersion.h"
#include "back/CheckedSettings.h"
#include "back/ConfigMgr.h"
#include "back/Singleton.h"
#include "back/Utils.h"
#include "dialogs/OnlineCfg.h"
#include "dialogs/OnlineExit.h"
#include "dialogs/UrlMgr.h"
#include "dialogs/WebGet.h"

#include <QDeadlineTimer>
#include <QMutexLocker>
#include <QSettings>

#include <climits>
#include <cstdio>
#include <exception>

namespace {

// The keys of this platform's package.
QString verKey()
{
    // Gives "linux64Ver"; urlKey() gives "linux64Url" in the same way.
    return QStringLiteral("linux") + QString::number(64) + "Ver";
}

QString urlKey()
{
    return QStringLiteral("linux") + QString::number(64) + "Url";
}

void logFailure(const char* what, const QString& why)
{
    std::printf("Update check: %s: %s\n", what, why.toLocal8Bit().constData());
    std::fflush(stdout);
}

} // namespace

// The marker is 13 bytes: three of the UTF-8 byte order mark and ten of "APP_INTRO:". The literal
// is split because the A would otherwise be read as one more hex digit of \xBF.
_CheckUpdateThd::_CheckUpdateThd() : m_introMarker("\xEF\xBB\xBF" "APP_INTRO:", 13)
{
    moveToThread(this);
    start(QThread::InheritPriority);
}

_CheckUpdateThd::~_CheckUpdateThd()
{
    // Waits without limit, as destroying a QThread that still runs ends the program.
    exit(ULONG_MAX);
}

void _CheckUpdateThd::startCheck(const QString& language, bool silent)
{
    QMutexLocker lock(&m_lock);
    m_request.language = language;
    m_request.silent = silent;
    // Copied on the caller's thread, so that the worker does not read the configuration while the
    // GUI may change it.
    m_request.skippedVersion = Singleton<ConfigMgr>::instance()->imaginaryVer;
    // Counted rather than flagged: if a second request comes during a fetch, m_requests is 2,
    // m_answered becomes 2 when it ends, and one outcome serves both.
    ++m_requests;
    m_wake.set(true);
}

bool _CheckUpdateThd::exit(unsigned long ms)
{
    // Set before the wake, so that run() finds it whichever wait it comes out of.
    m_stop = true;
    OnlineExit::request();
    m_wake.set(true);
    // Both waits share this deadline; time spent on the worker is taken from what the test threads
    // get.
    QDeadlineTimer deadline(ms == ULONG_MAX ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(qint64(ms)));
    const bool ended = isFinished() || !isRunning() ? true : wait(deadline);
    const bool testsEnded = UrlMgr::exitBy(deadline);
    return ended && testsEnded;
}

_CheckUpdateThd::Request _CheckUpdateThd::request() const
{
    QMutexLocker lock(&m_lock);
    return m_request;
}

QString _CheckUpdateThd::downloadUrl() const
{
    QMutexLocker lock(&m_lock);
    return m_downUrl;
}

QString _CheckUpdateThd::introText() const
{
    QMutexLocker lock(&m_lock);
    return m_intro;
}

void _CheckUpdateThd::run()
{
    // Asked for once, before the loop. Requests made during this wait are not lost, as they are
    // counted and leave m_wake set.
    const QString url = UrlMgr::getAndWait(AppInfoUrl);
    while (!m_stop) {
        m_wake.waitTrue(ULONG_MAX);
        if (m_stop)
            break;
        {
            QMutexLocker lock(&m_lock);
            if (m_answered == m_requests) {
                m_wake.set(false); // answered by the check that just ended
                continue;
            }
        }
        QString version;
        bool read = false;
        const WebReply reply = webGet(url, OnlineCfg::current().maxDescriptionBytes, OnlineCfg::current().requestTimeoutMs);
        if (m_stop)
            break; // closing: nobody waits for the outcome
        if (!reply.ok) {
            logFailure("cannot fetch the update description", reply.error);
        } else {
            // An exception would end the program from this thread.
            try {
                read = readData(reply.body, version);
            } catch (const std::exception& e) {
                logFailure("cannot read the update description", QString::fromLocal8Bit(e.what()));
                read = false;
            }
        }
        if (m_stop)
            break;
        {
            // Every request made until now gets this outcome; one made
            // after it gets a check of its own. Cleared before the outcome
            // is out, so that a request made on receiving it is not lost.
            QMutexLocker lock(&m_lock);
            m_answered = m_requests;
            m_wake.set(false);
        }
        // downloadUrl() takes m_lock itself, so the block above must have released it: the mutex
        // is not recursive, and the thread would wait for itself.
        if (read)
            emit checkDone(!downloadUrl().isEmpty(), false, version);
        else
            emit checkDone(false, true, version);
    }
}

bool _CheckUpdateThd::readDescription(const QByteArray& data, Description& d, QString& why)
{
    CheckedSettings checked(data, QStringLiteral("appInfo"));
    if (!checked.whole()) {
        why = checked.problem();
        return false;
    }
    QSettings& info = checked.settings();
    // All three keys must be there before anything is copied, so a refused description leaves d as
    // it was.
    if (!info.contains(verKey()) || !info.contains(urlKey()) || !info.contains("introUrl")) {
        why = QStringLiteral("a key is missing");
        return false;
    }
    d.version = info.value(verKey()).toString();
    d.url = info.value(urlKey()).toString();
    d.introUrls = info.value("introUrl").toStringList();
    return true;
}

bool _CheckUpdateThd::readData(const QByteArray& data, QString& ver)
{
    Description d;
    QString why;
    if (!readDescription(data, d, why)) {
        logFailure("unusable update description", why);
        return false;
    }
    ver = d.version;

    // One copy for the whole decision, so that a request arriving meanwhile cannot mix its silent
    // flag with another's version.
    const Request req = request();
    QString base = QString::fromLatin1(kAppVersion);
    // For a silent check the skipped version raises the bar: with program 1.2 and skipped 1.4,
    // version 1.4 is not offered but 1.5 is. A manual check compares with the program alone and
    // offers 1.4 again. A skipped version no newer than the program has no effect.
    if (req.silent && isNewVersion(req.skippedVersion, base))
        base = req.skippedVersion;

    if (isNewVersion(ver, base)) {
        {
            QMutexLocker lock(&m_lock);
            m_downUrl = d.url;
        }
        // A missing intro makes the whole check a failure, although the link is already set; run()
        // then reports failed and not newer.
        return readIntro(d.introUrls, ver + "_");
    }
    QMutexLocker lock(&m_lock);
    // Clears what an earlier check may have left, since run() takes a link that is not empty as a
    // newer version.
    m_downUrl.clear();
    m_intro.clear();
    return true;
}

bool _CheckUpdateThd::isNewVersion(const QString& a, const QString& b)
{
    const QStringList pa = a.split('.');
    const QStringList pb = b.split('.');
    // Parts are compared as numbers from the left: 1.10 is newer than 1.9 because 10 > 9. When all
    // shared parts are equal, the longer one is newer, so 1.2.0 counts as newer than 1.2, but 1.2
    // not as newer than 1.2.0. Equal versions give false.
    for (int i = 0; i < pa.size(); ++i) {
        if (i >= pb.size())
            return true;
        const long long x = pa[i].toLongLong(); // 0 when empty or no number
        const long long y = pb[i].toLongLong();
        if (x != y)
            return x > y;
    }
    return false;
}

bool _CheckUpdateThd::readIntro(const QStringList& urls, const QString& prefix)
{
    // For version 1.5 the prefix is "1.5_" and the name looked for begins with "Sorrelvaunt_1.5_".
    const QString name = QString("Sorrelvaunt_%1").arg(prefix);
    const QString url = Utils::matchLanStr(urls, name, request().language, ".intro");
    if (url.isEmpty()) {
        logFailure("no intro for the language", request().language);
        return false;
    }
    const OnlineCfg cfg = OnlineCfg::current();
    const WebReply reply = webGet(url, cfg.maxIntroBytes, cfg.requestTimeoutMs);
    if (!reply.ok) {
        logFailure("cannot fetch the intro", reply.error);
        return false;
    }
    // A reply can succeed and still be some other page; without the marker its text would be shown
    // to the user as the intro.
    if (!reply.body.startsWith(m_introMarker)) {
        logFailure("not an intro file", url);
        return false;
    }
    QByteArray text = reply.body.mid(m_introMarker.size());
    // The text ends at the first zero byte, if there is one; whatever follows is dropped.
    const int zero = text.indexOf('\0');
    if (zero >= 0)
        text.truncate(zero);
    QMutexLocker lock(&m_lock);
    m_intro = QString::fromUtf8(text);
    return true;
}
