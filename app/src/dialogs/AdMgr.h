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
class CheckedSettings;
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
//
// Descriptions are checked before they are read (CheckedSettings): one
// with a value that cannot be read safely is refused whole. A description
// may name at most OnlineCfg::maxAdPictures pictures of at most
// OnlineCfg::maxAdPictureBytes together; the ad folder keeps only the
// pictures the stored description names.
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
    // Reads the stored description into the stored advertisement; pictures
    // (when given) gets the picture names the file gives.
    void readAdInfo(QStringList* pictures = nullptr);
    // A stored description ("version" 1.0) over the advertisement in info:
    // its id, period and the url_ and img_ keys of "item0". False, info as
    // it was, for another version or a file that cannot be read safely.
    static bool readStored(const QString& file, AdInfo& info);
    // What a fetched description asks for, when it is to be taken: version
    // 1.0, an id other than knownId, a period that holds now, and at most
    // maxPictures picture keys ("img_…", in the order the settings list
    // them, each with its URL) whose names may be stored. False otherwise;
    // why tells it for the log when it is a fault of the description
    // (empty for a known id or a period that does not hold).
    static bool readFetched(CheckedSettings& fetched, const QString& knownId, int maxPictures,
                            QStringList& pictureKeys, QString& why);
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
    // also for an empty body or a reply over maxBytes, with why in error.
    static bool downloadFile(QFile& file, const QString& url, qint64 maxBytes, QString* error = nullptr);
    // The most pixels a picture may have to be shown (4096 × 4096).
    static constexpr qint64 maxPicturePixels = qint64(4096) * 4096;
    // A picture name that may be stored in the ad folder: a plain file name,
    // not "." or "..", not the description's own name.
    static bool isPictureName(const QString& name);

protected:
    void run() override;

private:
    // One cycle: the description, and a new advertisement's pictures.
    void cycle();
    bool downloadImgs(QStringList& names, std::vector<std::unique_ptr<QTemporaryFile>>& files,
                      QSettings& settings, const QStringList& pictureKeys);
    bool copyFiles(const QStringList& names, const std::vector<std::unique_ptr<QTemporaryFile>>& files,
                   const QString& infoFile);
    QString storedId() const;
    // Removes every file of the ad folder but the description and the
    // pictures named.
    static void removeUnnamedPictures(const QStringList& pictures);

    AdInfo m_adInfo;
    WaitEvent m_wake{true};
    qint64 m_processTime = 0;
    AdDlg* m_pendingDlg = nullptr;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_cycles{0};
    mutable QMutex m_lock; // the stored advertisement
};
