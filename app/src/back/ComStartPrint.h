#pragma once

#include "back/ComCmd.h"

#include "com/com.h"

#include <QMutex>
#include <QObject>
#include <QSharedPointer>
#include <QWeakPointer>
#include <QString>

#include <atomic>
#include <vector>

// Uploads a print file into the printer's user folder and, with printNow,
// starts printing it. Created on the GUI thread (and keeps that affinity);
// exec, the signals, the progress callback and usually its destruction
// happen on the connection thread, so receivers elsewhere get them queued.
//
// Course of a run: execStarted, then execErrored (out of space, text 357;
// any other failure, text 350) or execAborted (code 15), then execStoped.
// A command destroyed without having run emits only execErrored (text 350).
//
// Cancelling: abort() marks the command. ComConnection::abortStartPrint marks
// every print start of its connection, waiting or running, and raises the
// protocol's abort flag. A marked command that has not begun sends nothing:
// its exec gives code 15 with execAborted and execStoped, without
// execStarted (the printer never shows as sending). A running one raises the
// flag again from its progress callback, since the transport clears the flag
// when its upload begins.
class ComStartPrint : public QObject, public ComCmd {
    Q_OBJECT
public:
    // progress may be null; it is called on the connection thread with the
    // percent done and the rate in KiB/s; with printNow the upload reports up
    // to 99 and 100 follows once the file is complete, before the print starts.
    ComStartPrint(const QString& filePath, const QString& fileName, bool printNow, com::progress_cb progress,
                  void* user);
    ~ComStartPrint() override;

    ComRet* exec(com::Com* com) override;

    // Any thread.
    void abort();
    bool isAborted() const { return m_aborted.load(); }
    bool hasRun() const { return m_ran.load(); }
    const ComRet& result() const { return m_ret; }

    // The upload's own time limit.
    static constexpr int timeout = 10000;

signals:
    void execStarted();
    void execAborted();
    void execErrored(const QString& text);
    void execStoped();

private:
    static void onProgress(int percent, float rate, void* self);

    ComRet m_ret;
    QString m_filePath;
    QString m_fileName;
    bool m_printNow;
    com::progress_cb m_progress;
    void* m_user;
    com::Com* m_running = nullptr; // the printer of the running upload
    std::atomic<bool> m_ran{false};
    std::atomic<bool> m_aborted{false};
};

// The print starts handed to one connection, so that an abort reaches those
// still waiting in its queue as well as the running one. Thread-safe.
class ComStartPrints {
public:
    // Takes note of a command when it is a print start; others are ignored.
    void add(const QSharedPointer<ComCmd>& cmd);
    // Marks every print start still alive as aborted.
    void abortAll();

private:
    QMutex m_mutex;
    std::vector<QWeakPointer<ComCmd>> m_starts;
};
