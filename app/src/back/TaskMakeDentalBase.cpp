/*
 * Closes the stored models through generateBase; the settings become the operation's parameters
 * already in setArgs, so edit() only passes them on.
 */
#include "back/TaskMakeDentalBase.h"

#include "back/Singleton.h"
#include "back/TaskRequests.h"

TaskMakeDentalBase::TaskMakeDentalBase() : TaskEdit(128, 13, 319, false) {}

void TaskMakeDentalBase::setArgs(const graph::ModelPtrs& models, CfgDentalBase cfg)
{
    m_models = models;
    m_param = baseRequest(cfg);
}

int TaskMakeDentalBase::edit()
{
    return Singleton<GraphMgr>::instance()->generateBase(m_models, m_param, &TaskBase::updateCall, this);
}
