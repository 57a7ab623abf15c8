/*
 * Hollows the stored models through extractShellModel; setArgs copies the settings, and they
 * become a request only when edit() runs on the task thread.
 */
#include "back/TaskExtractShell.h"

#include "back/Singleton.h"
#include "back/TaskRequests.h"

TaskExtractShell::TaskExtractShell() : TaskEdit(132, 15, 343) {}

void TaskExtractShell::setArgs(const graph::ModelPtrs& models, const CfgExtractShell& cfg)
{
    m_models = models;
    m_cfg = cfg;
}

int TaskExtractShell::edit()
{
    return Singleton<GraphMgr>::instance()->extractShellModel(m_models, hollowRequest(m_cfg), &TaskBase::updateCall,
                                                              this);
}
