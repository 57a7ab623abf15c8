/*
 * Gives the workflows one common parent for their boxes and one check that refuses new work while
 * TaskMgr is busy.
 */
#include "flows/FlowUtils.h"

#include "back/MainWndPtr.h"
#include "back/Singleton.h"
#include "back/TaskMgr.h"
#include "back/TextMgr.h"
#include "kit/MsgDlg.h"

namespace flows {

QWidget* mainWnd() { return MainWndPtr::s_ptr; }

bool refusedWhileBusy()
{
    if (!Singleton<TaskMgr>::instance()->isBusy())
        return false;
    MsgDlg::information(mainWnd(), ts(17), ts(356));
    return true;
}

} // namespace flows
