#pragma once

#include "back/DblEvent.h"
#include "back/TaskBase.h"
#include "back/WaitEvent.h"

#include <QString>
#include <QThread>

#include <atomic>
#include <mutex>

class QOffscreenSurface;
class QOpenGLContext;

// The task thread: runs one long operation at a time, with an OpenGL
// context that shares the 3D view's objects, and tells the windows how each
// ended. There is no queue: doTask refuses a task while one runs. Every task
// that starts gives, on the task thread: taskStarted, any taskUpdated, one
// of taskAborted, taskErrored or taskFinished, then taskStoped, all carrying
// that task; the busy flag has fallen before the outcome, so a listener may
// hand over the next task from its handler. Used through Singleton<TaskMgr>
// from the GUI thread; created on first use and never destroyed.
class TaskMgr : public QThread {
    Q_OBJECT
public:
    TaskMgr();
    // Stops the thread first if it still runs (waiting for a running task).
    ~TaskMgr() override;

    // Starts the thread, once, and not after exit. With the view's context it makes a context
    // sharing it, which the thread keeps current for its life, and returns
    // when the thread has taken it; without one (or when it cannot be made)
    // the thread runs without a context.
    void init(QOpenGLContext* viewContext);
    // False, changing nothing, while a task runs or after exit. The caller
    // keeps the task alive until its taskStoped.
    bool doTask(TaskBase* task);
    bool isBusy() const;
    // Calls the running task's abort() when it can abort.
    void abortTask();
    bool canAbortTask() const;
    // The running task, or null.
    TaskBase* currentTask() const;
    // Waits once until no task runs, at most ms (ULONG_MAX: no limit); after
    // exit, until the thread has ended.
    void waitTask(unsigned long ms);
    // Ends the thread: at once when idle, else after the running task, whose
    // outcome and taskStoped still come. Waits at most ms (-1: no limit) and
    // answers whether the thread has ended; the busy flag stays set, so no
    // task is taken any more. The end of a running task is then awaited on
    // the thread (QThread::wait), not on the busy flag.
    bool exit(int ms);

signals:
    void taskAborted(TaskBase* task);
    void taskErrored(TaskBase* task, TaskError error);
    void taskFinished(TaskBase* task);
    void taskStarted(TaskBase* task);
    void taskStoped(TaskBase* task);
    void taskUpdated(TaskBase* task, TaskStatus status);

private slots:
    // Connected to the current task while it runs; called on the task thread.
    void onTaskAborted();
    void onTaskErrored(TaskError error);
    void onTaskUpdated(TaskStatus status);

protected:
    void run() override;

private:
    void runTask(TaskBase* task);
    void makeContextCurrent();

    QOpenGLContext* m_context = nullptr;
    QOffscreenSurface* m_surface = nullptr; // lives on the GUI thread
    WaitEvent m_contextReady{false};
    DblEvent m_busy{false};
    TaskBase* m_current = nullptr;
    bool m_aborted = false;
    int m_errorCode = 0;
    QString m_errorText;
    std::atomic<bool> m_quit{false};
    // Makes setting the quit flag and the fall of the busy flag after a task
    // exclusive, so that after exit the flag can no longer fall.
    std::mutex m_quitLock;
};
