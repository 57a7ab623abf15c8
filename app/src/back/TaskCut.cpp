#include "back/TaskCut.h"

#include "back/Singleton.h"

TaskCut::TaskCut() : TaskEdit(126, 12, 318) {}

void TaskCut::setArgs(const graph::ModelPtrs& models, bool keepPos)
{
    m_models = models;
    m_keepPos = keepPos;
    // The cut plane as it is now: the view may place another while the cut
    // runs.
    takeSnapshot();
}

int TaskCut::edit()
{
    return Singleton<GraphMgr>::instance()->cutModel(m_models, m_keepPos, m_scene, &TaskBase::updateCall, this);
}
