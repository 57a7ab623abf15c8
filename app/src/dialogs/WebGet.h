#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

class QUrl;

// What one GET of the online services brought.
struct WebReply {
    bool ok = false;   // finished without a network or HTTP error, in time, within its size
    QByteArray body;   // the whole body when ok (empty when it was discarded)
    QString error;     // why not, for the log
};

// True for an http or https address with a host: the only kind the online
// services fetch or open.
bool isWebUrl(const QUrl& url);

// One GET with a network access manager of its own, awaited in a local event
// loop of the calling thread. The wait ends when the reply has finished,
// after timeoutMs (0: no limit), when the body grows beyond maxBytes (a
// negative limit reads and drops the body), when the thread is told to exit
// (QThread::exit) or at the program's exit (OnlineExit); in all but the first
// the reply is aborted and the result is a failure. Other than web addresses
// fail at once.
WebReply webGet(const QString& url, qint64 maxBytes, int timeoutMs);

// Opens a web address in the desktop's browser; anything but http or https
// is refused (false) and nothing is opened.
bool openWebUrl(const QString& url);
