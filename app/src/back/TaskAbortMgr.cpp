#include "back/TaskAbortMgr.h"

#include "back/TaskMgr.h"
#include "back/TaskSaveFile.h"
#include "back/TaskSlice.h"
#include "back/TaskStartPrint.h"
#include "back/TextMgr.h"

#include <QEventLoop>

#include <typeinfo>

namespace {

TaskAbortMgr::Question& question()
{
    static TaskAbortMgr::Question q;
    return q;
}

template <class T>
bool isExactly(const TaskBase* task)
{
    return task && typeid(*task) == typeid(T);
}

} // namespace

TaskAbortMgr::Question TaskAbortMgr::setQuestion(Question q)
{
    Question previous = std::move(question());
    question() = std::move(q);
    return previous;
}

TaskAbortMgr::TaskAbortMgr()
{
    connect(Singleton<TaskMgr>::instance(), &TaskMgr::taskStoped, this, &TaskAbortMgr::onTaskStoped);
}

// The running task is read from the task thread's own record (runningTask),
// which knows a task before its queued start arrives.
void TaskAbortMgr::onTaskStarted(TaskBase*) {}

void TaskAbortMgr::onTaskStoped() { ++m_stops; }

// The task thread's own record, not the queued start: a task handed over a
// moment ago is running already, before its start reaches this thread.
TaskBase* TaskAbortMgr::runningTask() const { return Singleton<TaskMgr>::instance()->currentTask(); }

bool TaskAbortMgr::abortAll()
{
    TaskBase* task = runningTask();
    if (!task)
        return true;
    if (isExactly<TaskSaveFile>(task))
        return questionAbort(ts(304));
    if (isExactly<TaskSlice>(task))
        return questionAbort(ts(305));
    if (isExactly<TaskStartPrint>(task))
        return abortCom();
    // A load, repair, support generation or layout stopped early loses
    // nothing: it is cancelled at once, unasked. The task thread ends it at
    // its next progress report; the close that may follow waits for that.
    if (task->canAbort())
        Singleton<TaskMgr>::instance()->abortTask();
    return true;
}

bool TaskAbortMgr::abortCom()
{
    if (!isExactly<TaskStartPrint>(runningTask()))
        return true;
    return questionAbort(ts(306));
}

bool TaskAbortMgr::questionAbort(const QString& text)
{
    TaskBase* asked = runningTask();
    const unsigned stops = m_stops;
    const Question& ask = question();
    // The box runs its own event loop: the task may stop meanwhile.
    const int answer = ask ? ask(ts(17), text) : 2;
    if (answer != 0)
        return false;
    if (asked && runningTask() == asked && m_stops == stops) {
        TaskMgr* mgr = Singleton<TaskMgr>::instance();
        if (asked->canAbort())
            mgr->abortTask();
        waitForStop(asked);
    }
    return true;
}

void TaskAbortMgr::waitForStop(TaskBase* task)
{
    TaskMgr* mgr = Singleton<TaskMgr>::instance();
    // The window keeps drawing meanwhile (but takes no input): a blocking
    // wait would freeze it until the task thread has wound down.
    QEventLoop loop;
    bool stopped = false;
    connect(mgr, &TaskMgr::taskStoped, &loop, [&](TaskBase* t) {
        if (t == task) {
            stopped = true;
            loop.quit();
        }
    });
    // The thread's own record: the busy flag falls before taskStoped is sent.
    while (!stopped && mgr->currentTask() == task)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
}
