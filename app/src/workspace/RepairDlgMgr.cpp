/*
 * Hands a model list to one reused repair task, and shows a message about the last repaired models
 * whenever GraphMgr signals a repair, whoever started it.
 */
#include "workspace/RepairDlgMgr.h"

#include "flows/FlowUtils.h"
#include "kit/MsgDlg.h"

#include "back/GraphMgr.h"
#include "back/MainWndPtr.h"
#include "back/RepairTexts.h"
#include "back/Singleton.h"
#include "back/TaskMgr.h"
#include "back/TextMgr.h"

RepairDlgMgr::RepairDlgMgr()
{
    connect(Singleton<GraphMgr>::instance(), &GraphMgr::modelRepaired, this, &RepairDlgMgr::onModelRepaired);
}

bool RepairDlgMgr::repairModels(const graph::ModelPtrs& models)
{
    if (flows::refusedWhileBusy())
        return false;
    // The same task object serves successive calls, so its list may change only after the busy
    // check.
    m_repairTask.setModelList(models);
    return Singleton<TaskMgr>::instance()->doTask(&m_repairTask);
}

void RepairDlgMgr::onModelRepaired()
{
    const QString text = RepairTexts::repairedMessage(Singleton<GraphMgr>::instance()->lastRepairedModels());
    MsgDlg::information(MainWndPtr::s_ptr, ts(17), text);
}
