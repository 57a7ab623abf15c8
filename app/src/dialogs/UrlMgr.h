#pragma once

#include "back/Singleton.h"

#include <QDeadlineTimer>
#include <QMutex>
#include <QObject>
#include <QString>

#include <vector>

class SpeedTestThd;

// The services a caller can ask the server for.
enum UrlId : int {
    BaseUrl = 0,
    AdInfoUrl = 1,   // base + "adInfo"
    AppInfoUrl = 2,  // base + "appInfo"
    FirmwareInfoUrl = 3,
};

// Chooses once per run which of the two server bases every online service
// uses: both get a test request at the same time and the first that answers
// wins; when neither does, every URL is "error" for the rest of the run.
// Made on the first getAndWait (at start-up, on the update-check thread) and
// owned by that thread, where the test results arrive; never destroyed.
// The URL strings are shared under a lock.
class UrlMgr : public QObject, public Singleton<UrlMgr> {
    Q_OBJECT
public:
    // Starts both tests.
    UrlMgr();

    void startTest();
    // The URL of a service, waiting in a local event loop of the calling
    // thread until the base is chosen; "error" when neither base answered,
    // and at once (without a choice) at the program's exit. Any thread.
    static QString getAndWait(UrlId id);
    // At the program's exit (OnlineExit): waits at most ms for the test
    // threads to end; true when none runs. Nothing when no choice was begun.
    static bool exit(unsigned long ms);
    // The same, until the deadline of a caller that awaited its own thread
    // first: every worker that may have begun the choice ends it this way,
    // so no test thread outlives the program.
    static bool exitBy(const QDeadlineTimer& deadline);

    // A copy of one URL string; "" before the choice.
    QString url(UrlId id) const;
    // The test threads, primary first; for tests.
    const std::vector<SpeedTestThd*>& testThreads() const { return m_testThds; }

signals:
    // The URL strings have been set, from a base or to "error".
    void urlSetted();

public slots:
    void onTestFinished(QString base);

private:
    void setAll(const QString& base);

    int m_failCnt = 0;
    std::vector<SpeedTestThd*> m_testThds; // owned, never deleted
    QString m_urls[4];
    mutable QMutex m_lock;
};
