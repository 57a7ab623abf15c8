#pragma once

#include <QMetaType>
#include <QObject>
#include <QString>

#include <atomic>
#include <exception>

// A task's failure: 1 any other exception, 2 a standard exception (its
// message), 3 out of memory (these three set by the task thread), 4 and up
// the tasks' own failures.
struct TaskError {
    int code = 0;
    QString text; // shown to the user
};

// A task's progress: a percentage, or -1 for a step that cannot be measured
// (listeners keep their display), and what is being done.
struct TaskStatus {
    int progress = 0;
    QString text;
};

Q_DECLARE_METATYPE(TaskError)
Q_DECLARE_METATYPE(TaskStatus)

// Thrown by a cancelled task's progress bridge, on the task thread: it
// unwinds the scene operation that reported, which leaves nothing half done
// behind (the scene library survives an exception at any report, as it
// survives a failed allocation), and the task ends as aborted.
struct TaskCancelled : std::exception {
    const char* what() const noexcept override { return "cancelled"; }
};

// A long operation that runs on the task thread (TaskMgr). Tasks are made
// once, given their arguments before each run and reused; each is moved to
// the task thread at construction. run() reports through the signals,
// emitted on the task thread: errored once with its own code when it fails
// (it then returns normally), updated for progress, aborted when it stopped
// early on request. A task drops the models it held at the end of run().
//
// A cancellable task (made with true) stops at its next progress report
// once abort() was called: the report throws TaskCancelled. Its scene
// operation hands its result to the GUI thread only through commitResult,
// so a cancel that came in time leaves the scene as it was, and one that
// came too late changes nothing: the task then ends as it would have.
class TaskBase : public QObject {
    Q_OBJECT
public:
    explicit TaskBase(bool cancellable = false);

    // Asks the running task to stop early; called on the GUI thread while
    // run() executes, so a task that can abort makes this safe for that.
    // For a cancellable task: the cancel (the task thread clears it when
    // the task is handed over).
    virtual void abort();
    // Whether abort() has any effect.
    virtual bool canAbort() const;
    // The title, read from the text table at each call.
    virtual QString description() const;
    virtual void run() = 0;

    // The progress bridge of the scene library and the slicer (the form of
    // graph::ProcessCB; the user pointer is the task): emits updated with
    // the percentage and the description. Tasks whose status text carries
    // more have an updateCall of their own.
    static void updateCall(int progress, void* user);

    // Task thread: whether the run saw its cancel (a report threw, or a
    // result was held back); the task then ends as aborted.
    bool cancelSeen() const { return m_cancelSeen; }
    // For the scene front, just before a result goes to the GUI thread:
    // false (and the cancel counts as seen) when the task running on this
    // thread was cancelled, so the result must be dropped; true otherwise,
    // and on any thread without a task.
    static bool commitResult();
    // The task running on the calling thread, or null.
    static TaskBase* running();

protected:
    // Throws TaskCancelled once the cancel was asked for; the progress
    // bridges call it after each report.
    void checkCancel();

signals:
    void aborted();
    void errored(TaskError error);
    void updated(TaskStatus status);

private:
    friend class TaskMgr;
    // TaskMgr: at the hand-over (GUI thread) and around run (task thread).
    void clearCancel() { m_cancelAsked = false; }
    void beginRun();
    void endRun();

    const bool m_cancellable;
    std::atomic<bool> m_cancelAsked{false};
    bool m_cancelSeen = false;
};
