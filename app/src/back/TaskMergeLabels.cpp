/*
 * Runs mergeLabels on the stored merges, which stay in the task until takeMerges moves them out.
 */
#include "back/TaskMergeLabels.h"

#include "back/GraphMgr.h"
#include "back/Singleton.h"
#include "back/TextMgr.h"

QString TaskMergeLabels::description() const { return ts(82); }

void TaskMergeLabels::run()
{
    updateCall(0, this);
    Singleton<GraphMgr>::instance()->mergeLabels(m_merges, &TaskBase::updateCall, this);
}
