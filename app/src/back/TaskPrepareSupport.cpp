/*
 * Hands the stored preferences and the scene snapshot taken with them to GraphMgr, so setConfig()
 * must come before the task runs.
 */
#include "back/TaskPrepareSupport.h"

#include "back/Singleton.h"
#include "back/TaskRequests.h"

TaskPrepareSupport::TaskPrepareSupport() : TaskEdit(131, 8, 342) {}

void TaskPrepareSupport::setConfig(const SupportPref& pref)
{
    m_pref = pref;
    takeSnapshot();
}

int TaskPrepareSupport::edit()
{
    return Singleton<GraphMgr>::instance()->prepareSupport(&TaskBase::updateCall, this, prepareSupportRequest(m_pref),
                                                           m_scene);
}
