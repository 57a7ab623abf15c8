#pragma once

#include "back/Singleton.h"
#include "back/TaskBase.h"

#include <QObject>
#include <QString>

#include <functional>

// Asks, before something would cut a running task short, whether the user
// agrees, and cancels the task when it can be cancelled. Closing the main
// window and the status bar's abort button call abortAll, disconnecting the
// printer calls abortCom: true lets the caller go on. A running save, slice
// or upload is cancelled after Yes and awaited (a cancelled save leaves the
// earlier file as it was); a load, repair, support generation or layout is
// cancelled at once, unasked; every other task gives true at once, unasked.
//
// The question is a message box of the windows, which this library does not
// hold: the windows set it once with setQuestion (MsgDlg::question over the
// main window). Used through Singleton<TaskAbortMgr>, on the GUI thread.
class TaskAbortMgr : public QObject, public Singleton<TaskAbortMgr> {
    Q_OBJECT
public:
    // The box: title and text in, 0 Yes, 1 No, 2 closed out.
    using Question = std::function<int(const QString& title, const QString& text)>;
    // Returns the previous one. Without one every question counts as
    // closed: nothing is cut short.
    static Question setQuestion(Question question);

    // Follows the task thread from now on; a task already running is known.
    TaskAbortMgr();

    // Asks with the text and, after Yes, aborts the remembered task when it
    // can abort and waits until the task thread is idle; a task that ended
    // while the box was open is neither aborted nor awaited.
    bool questionAbort(const QString& text);

public slots:
    bool abortAll();
    bool abortCom();
    void onTaskStarted(TaskBase* task);
    void onTaskStoped();

private:
    TaskBase* runningTask() const;
    // Until the task thread has ended the running task, drawing meanwhile.
    void waitForStop(TaskBase* task);

    // Counts the ends of tasks: a task object may run again while a box is
    // open, which is another run.
    unsigned m_stops = 0;
};
