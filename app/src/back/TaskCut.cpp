#include "back/TaskCut.h"

#include "back/Singleton.h"

TaskCut::TaskCut() : TaskEdit(126, 12, 318) {}

void TaskCut::setArgs(const graph::ModelPtrs& models, bool keepPos)
{
    m_models = models;
    m_keepPos = keepPos;
}

int TaskCut::edit()
{
    return Singleton<GraphMgr>::instance()->cutModel(m_models, m_keepPos, &TaskBase::updateCall, this);
}
