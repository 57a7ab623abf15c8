#include "workspace/RepairDlgMgr.h"

#include "kit/MsgDlg.h"

#include "back/GraphMgr.h"
#include "back/MainWndPtr.h"
#include "back/Singleton.h"
#include "back/TaskMgr.h"
#include "back/TextMgr.h"

RepairDlgMgr::RepairDlgMgr()
{
    connect(Singleton<GraphMgr>::instance(), &GraphMgr::modelRepaired, this, &RepairDlgMgr::onModelRepaired);
}

bool RepairDlgMgr::repairModels(const graph::ModelPtrs& models)
{
    TaskMgr* tasks = Singleton<TaskMgr>::instance();
    if (tasks->isBusy()) {
        MsgDlg::information(MainWndPtr::s_ptr, ts(17), ts(356));
        return false;
    }
    m_repairTask.setModelList(models);
    return tasks->doTask(&m_repairTask);
}

void RepairDlgMgr::onModelRepaired() { MsgDlg::information(MainWndPtr::s_ptr, ts(17), ts(341)); }
