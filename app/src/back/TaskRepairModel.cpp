/*
 * Passes the stored models to GraphMgr's repair with the progress callback; setModelList() must
 * come before the run.
 */
#include "back/TaskRepairModel.h"

#include "back/Singleton.h"

TaskRepairModel::TaskRepairModel() : TaskEdit(133, 11, 346, true, true) {}

void TaskRepairModel::setModelList(const graph::ModelPtrs& models) { m_models = models; }

int TaskRepairModel::edit()
{
    return Singleton<GraphMgr>::instance()->repairModel(m_models, &TaskBase::updateCall, this);
}
