/*
 * Carries a cancel from the GUI thread to the task thread: abort raises an atomic flag, and the
 * next progress report or commitResult on the task thread acts on it. beginRun and endRun bracket
 * a run with a thread-local pointer, through which the static calls find their task.
 */
#include "back/TaskBase.h"

#include "back/Singleton.h"
#include "back/TaskMgr.h"

namespace {

thread_local TaskBase* t_running = nullptr;

} // namespace

TaskBase::TaskBase(bool cancellable) : m_cancellable(cancellable)
{
    // Made before the thread starts (tasks are long-lived members), so the
    // thread's own object is the target, not a running thread.
    moveToThread(Singleton<TaskMgr>::instance());
}

void TaskBase::abort()
{
    if (m_cancellable)
        m_cancelAsked = true;
}

bool TaskBase::canAbort() const { return m_cancellable; }

QString TaskBase::description() const { return QString(); }

void TaskBase::updateCall(int progress, void* user)
{
    auto* task = static_cast<TaskBase*>(user);
    emit task->updated(TaskStatus{progress, task->description()});
    task->checkCancel();
}

void TaskBase::checkCancel()
{
    if (!m_cancelAsked)
        return;
    m_cancelSeen = true;
    throw TaskCancelled();
}

bool TaskBase::commitResult()
{
    TaskBase* task = t_running;
    if (!task || !task->m_cancelAsked)
        return true;
    task->m_cancelSeen = true;
    return false;
}

TaskBase* TaskBase::running() { return t_running; }

void TaskBase::beginRun()
{
    // Only the seen mark is reset here; the request was cleared at the hand-over, so an abort that
    // came since then still counts.
    m_cancelSeen = false;
    t_running = this;
}

void TaskBase::endRun() { t_running = nullptr; }
