/*
 * Catches the mode signal of UiStateMgr for as long as the object lives and passes an accepted
 * question on to LoadDlgMgr.
 */
#include "main/UiStateDlg.h"

#include "back/GraphMgr.h"
#include "back/MainWndPtr.h"
#include "back/Singleton.h"
#include "back/TextMgr.h"
#include "back/UiStateMgr.h"
#include "flows/LoadDlgMgr.h"
#include "kit/MsgDlg.h"

UiStateDlg::UiStateDlg()
{
    connect(Singleton<UiStateMgr>::instance(), &UiStateMgr::uiModeChanged, this,
            [this](int mode, int last, QObject*) { onUiModeChanged(mode, last); });
}

void UiStateDlg::onUiModeChanged(int newMode, int oldMode)
{
    if (newMode != UiModeModels || oldMode != UiModeSupports)
        return;
    GraphMgr* scene = Singleton<GraphMgr>::instance();
    if (!scene->isDirty() || scene->getModelSupportCnt() <= 0)
        return;
    // Result 0 is the answer that saves; with another one the mode change stands and the scene
    // stays unsaved.
    if (MsgDlg::question(MainWndPtr::s_ptr, ts(17), ts(340)) == 0)
        Singleton<LoadDlgMgr>::instance()->saveProj();
}
