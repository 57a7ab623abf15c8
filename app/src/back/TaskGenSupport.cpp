/*
 * Generates supports from the models, preference and scene snapshot kept by setArgs.
 */
#include "back/TaskGenSupport.h"

#include "back/Singleton.h"
#include "back/TaskRequests.h"

// The first true reports 0 before the operation starts; the second lets abort() stop it.
TaskGenSupport::TaskGenSupport() : TaskEdit(129, 4, 300, true, true) {}

void TaskGenSupport::setArgs(const graph::ModelPtrs& models, const SupportPref& pref, bool prepared)
{
    m_prepared = prepared;
    m_models = models;
    m_pref = pref;
    takeSnapshot();
}

int TaskGenSupport::edit()
{
    return Singleton<GraphMgr>::instance()->generateSupport(m_models, supportRequest(m_pref), m_prepared, m_scene,
                                                            &TaskBase::updateCall, this);
}
