#include "back/TaskBase.h"

#include "back/Singleton.h"
#include "back/TaskMgr.h"

TaskBase::TaskBase()
{
    // Made before the thread starts (tasks are long-lived members), so the
    // thread's own object is the target, not a running thread.
    moveToThread(Singleton<TaskMgr>::instance());
}

void TaskBase::abort() {}

bool TaskBase::canAbort() const { return false; }

QString TaskBase::description() const { return QString(); }

void TaskBase::updateCall(int progress, void* user)
{
    auto* task = static_cast<TaskBase*>(user);
    emit task->updated(TaskStatus{progress, task->description()});
}
