#pragma once

#include "back/Singleton.h"
#include "back/WaitEvent.h"
#include "dialogs/AdInfo.h"

#include <QMutex>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class AdDlg;
class QFile;
class QSettings;
class QTemporaryFile;

// The advertisements: a thread that fetches the description ("adInfo") and
// its pictures at once and then hourly, and stores a new advertisement in
// the ad folder; on the GUI thread it shows the stored one at most once per
// run. Made on the GUI thread by the main window; never destroyed.
//
// exit() ends the thread at once wherever it waits (the hour, the base
// choice, a reply being fetched, which is aborted), so the main window's
// close can wait for it with its limit.
class AdMgr : public QThread, public Singleton<AdMgr> {
    Q_OBJECT
public:
    AdMgr();

    // GUI thread, once: shows the stored advertisement if it is due (the
    // call returns when the user closed it), then starts the thread. A
    // dialog not shown is kept: an advertisement stored within 1000 ms
    // still shows in it.
    Q_INVOKABLE void doProcess(AdDlg* dlg);
    // GUI thread, queued from the thread after it stored a new one.
    Q_INVOKABLE void onDownloadReady();
    // Reads the stored description into the stored advertisement.
    void readAdInfo();
    // Sets the stop flag, ends the online waits (OnlineExit) and waits at
    // most ms for the thread and the base choice's test threads; true when
    // all ended.
    bool exit(unsigned long ms);

    // A copy of the stored advertisement.
    AdInfo adInfo() const;
    // Cycles of the thread ended so far, whatever their outcome.
    int cyclesDone() const { return m_cycles; }
    // The clock of the 1000 ms rule, milliseconds since the epoch; tests
    // set a fixed one (an empty one: the real clock).
    static void setClock(std::function<qint64()> clock);

    // Fetches the URL into the file (emptied first); false on any failure,
    // also for an empty body or a reply over maxBytes.
    static bool downloadFile(QFile& file, const QString& url, qint64 maxBytes);
    // A picture name that may be stored in the ad folder: a plain file name,
    // not "." or "..", not the description's own name.
    static bool isPictureName(const QString& name);

protected:
    void run() override;

private:
    // One cycle: the description, and a new advertisement's pictures.
    void cycle();
    bool downloadImgs(QStringList& names, std::vector<std::unique_ptr<QTemporaryFile>>& files,
                      QSettings& settings);
    bool copyFiles(const QStringList& names, const std::vector<std::unique_ptr<QTemporaryFile>>& files,
                   const QString& infoFile);
    QString storedId() const;

    AdInfo m_adInfo;
    WaitEvent m_wake{true};
    qint64 m_processTime = 0;
    AdDlg* m_pendingDlg = nullptr;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_cycles{0};
    mutable QMutex m_lock; // the stored advertisement
};
