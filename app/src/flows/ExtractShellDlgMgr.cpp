/*
 * Connects the option dialog, the shell extraction task and the completion message. Accepting the
 * dialog runs startExtractShell, and the scene's signal later shows the message.
 */
#include "flows/ExtractShellDlgMgr.h"

#include "dialogs/ExtractShellDlg.h"
#include "flows/FlowUtils.h"
#include "kit/MsgDlg.h"

#include "back/ConfigMgr.h"
#include "back/GraphMgr.h"
#include "back/TaskExtractShell.h"
#include "back/TaskMgr.h"
#include "back/TextMgr.h"

namespace {

GraphMgr* gm() { return Singleton<GraphMgr>::instance(); }

} // namespace

ExtractShellDlgMgr::ExtractShellDlgMgr()
{
    // The scene object is also the context, so the connection does not depend on this manager's
    // lifetime.
    connect(gm(), &GraphMgr::modelExtractShelled, gm(),
            [] { MsgDlg::information(flows::mainWnd(), ts(17), ts(363)); });
}

TaskExtractShell& ExtractShellDlgMgr::extractShellTask()
{
    // Never destroyed, like the task thread it belongs to.
    static TaskExtractShell* task = new TaskExtractShell;
    return *task;
}

void ExtractShellDlgMgr::setOptDlg(ExtractShellDlg* dlg)
{
    // Register a dialog once: a second call with it adds another connection, and one confirmation
    // would start the extraction twice.
    optDlg = dlg;
    if (dlg)
        connect(dlg, &QDialog::accepted, this, &ExtractShellDlgMgr::startExtractShell);
}

void ExtractShellDlgMgr::exec()
{
    if (optDlg)
        optDlg->exec();
}

bool ExtractShellDlgMgr::startExtractShell()
{
    // Asked only when supports or holes exist; any answer but 0 cancels.
    if ((gm()->getPickedModelSupportCnt() != 0 || gm()->getPickedModelHoleCnt() != 0) &&
        MsgDlg::question(flows::mainWnd(), ts(17), ts(308)) != 0)
        return false;
    graph::ModelPtrs models;
    gm()->getPickedModelList(models);
    extractShellTask().setArgs(models, Singleton<ConfigMgr>::instance()->extractShell);
    return Singleton<TaskMgr>::instance()->doTask(&extractShellTask());
}
