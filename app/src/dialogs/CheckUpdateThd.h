#pragma once

#include "back/WaitEvent.h"

#include <QByteArray>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QThread>

#include <atomic>

// The update check's worker: asks the server base choice for the update
// description's URL as soon as it starts, then waits for requests; each one
// fetches the description ("linux64Ver", "linux64Url", "introUrl") and, for a
// newer version, the intro of the request's language, and ends with one
// checkDone. A request made while a check runs is answered by that check.
//
// Held by value by the checking dialog; its destructor ends the thread
// first (a running QThread must not be destroyed), as exit() does. exit()
// is the program's exit for the online services: it ends every wait at
// once (the base choice and its tests, the reply being fetched, the wait
// for a request) without a checkDone, so the main window's close can wait
// for it; no online request is made afterwards in this run.
class _CheckUpdateThd : public QThread {
    Q_OBJECT
public:
    // Moves itself to its own thread and starts.
    _CheckUpdateThd();
    ~_CheckUpdateThd() override;

    // GUI thread: the UI language code and whether the check is the
    // automatic one (which also takes the skipped version into account).
    void startCheck(const QString& language, bool silent);
    // Sets the stop flag, ends the online waits (OnlineExit) and waits at
    // most ms for this thread and the base choice's tests to end; true when
    // they all did.
    bool exit(unsigned long ms);

    // Reads the update description; the offered version comes back through
    // ver. False when a key is missing, the text cannot be read safely
    // (CheckedSettings) or the intro could not be had.
    bool readData(const QByteArray& data, QString& ver);

    // The keys of an update description.
    struct Description {
        QString version;
        QString url;
        QStringList introUrls;
    };
    // False, with why, when the text cannot be read safely or a key is missing.
    static bool readDescription(const QByteArray& data, Description& d, QString& why);
    // True when version a is newer than b: dotted numbers compared part by
    // part, a part that is empty or no number counting 0, and a part where
    // b has none making a newer.
    static bool isNewVersion(const QString& a, const QString& b);
    // Fetches the intro file of the request's language from the list.
    bool readIntro(const QStringList& urls, const QString& prefix);

    // The last check's results, for the GUI thread after checkDone.
    QString downloadUrl() const;
    QString introText() const;

signals:
    // Newer version found, check failed, offered version.
    void checkDone(bool newer, bool failed, QString version);

protected:
    void run() override;

private:
    struct Request {
        QString language;
        bool silent = false;
        QString skippedVersion; // "imaginaryVer" when the request was made
    };
    Request request() const;

    QString m_downUrl;
    QString m_intro;
    Request m_request;
    const QByteArray m_introMarker;
    WaitEvent m_wake{false};
    std::atomic<bool> m_stop{false};
    int m_requests = 0; // made so far
    int m_answered = 0; // of them, answered by an outcome
    mutable QMutex m_lock; // the request, the counts and the results
};
