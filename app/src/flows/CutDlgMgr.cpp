/*
 * Gathers the picked models and hands them to the plane-cut or eraser task, which TaskMgr runs.
 * Arguments are set only after the busy check, because each task object is reused for every start.
 */
#include "flows/CutDlgMgr.h"

#include "flows/FlowUtils.h"
#include "kit/MsgDlg.h"

#include "back/GraphMgr.h"
#include "back/TaskCut.h"
#include "back/TaskEraseModel.h"
#include "back/TaskMgr.h"
#include "back/TextMgr.h"
#include "back/UiStateMgr.h"

namespace {

GraphMgr* gm() { return Singleton<GraphMgr>::instance(); }

} // namespace

TaskCut& CutDlgMgr::cutTask()
{
    // Never destroyed, like the task thread it belongs to.
    static TaskCut* task = new TaskCut;
    return *task;
}

TaskEraseModel& CutDlgMgr::eraseTask()
{
    static TaskEraseModel* task = new TaskEraseModel;
    return *task;
}

// Plane and flag go together: a flag left set would let a drawn cut start without a plane.
void CutDlgMgr::resetCutPlane()
{
    gm()->removeCutPlane();
    readyDrawPlane = false;
}

void CutDlgMgr::processStartCut()
{
    const UiStateMgr* ui = Singleton<UiStateMgr>::instance();
    // Other cut directions need no drawn plane and pass straight on.
    if (ui->modelCutDir() == ModelCutDraw && !readyDrawPlane) {
        MsgDlg::information(flows::mainWnd(), ts(17), ts(333));
        return;
    }
    if (flows::refusedWhileBusy())
        return;
    graph::ModelPtrs models;
    gm()->getPickedModelList(models);
    cutTask().setArgs(models, ui->cutKeepPartsPos());
    Singleton<TaskMgr>::instance()->doTask(&cutTask());
    // Comes last, since the task takes the plane during the handover.
    resetCutPlane();
}

void CutDlgMgr::processStartErase()
{
    if (flows::refusedWhileBusy())
        return;
    graph::ModelPtrs models;
    gm()->getPickedModelList(models);
    eraseTask().setArgs(gm()->getEraserParam(), models, gm()->getEraserMeshInfo());
    Singleton<TaskMgr>::instance()->doTask(&eraseTask());
}
