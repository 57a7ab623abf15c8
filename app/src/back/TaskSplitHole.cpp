/*
 * Hands the stored models to GraphMgr's splitModelHole; setArgs() must come before the run.
 */
#include "back/TaskSplitHole.h"

#include "back/Singleton.h"

TaskSplitHole::TaskSplitHole() : TaskEdit(127, 10, 326) {}

void TaskSplitHole::setArgs(const graph::ModelPtrs& models) { m_models = models; }

int TaskSplitHole::edit()
{
    return Singleton<GraphMgr>::instance()->splitModelHole(m_models, &TaskBase::updateCall, this);
}
