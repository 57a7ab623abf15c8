#pragma once

#include <QMetaType>
#include <QObject>
#include <QString>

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

// A long operation that runs on the task thread (TaskMgr). Tasks are made
// once, given their arguments before each run and reused; each is moved to
// the task thread at construction. run() reports through the signals,
// emitted on the task thread: errored once with its own code when it fails
// (it then returns normally), updated for progress, aborted when it stopped
// early on request. A task drops the models it held at the end of run().
class TaskBase : public QObject {
    Q_OBJECT
public:
    TaskBase();

    // Asks the running task to stop early; called on the GUI thread while
    // run() executes, so a task that can abort makes this safe for that.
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

signals:
    void aborted();
    void errored(TaskError error);
    void updated(TaskStatus status);
};
