/*
 * Runs the checks for one send in a fixed order, ending at the first that fails, and passes the
 * job on only after the last.
 */
#include "print/PrintDlgMgr.h"

#include "back/ComRet.h"
#include "back/MainWndPtr.h"
#include "back/MultiComMgr.h"
#include "back/MultiSendMgr.h"
#include "back/Singleton.h"
#include "back/TextMgr.h"
#include "back/UiStateMgr.h"
#include "kit/MsgDlg.h"

#include <QFileInfo>

namespace {

void warn(const QString& text) { MsgDlg::warning(MainWndPtr::s_ptr, ts(24), text); }

} // namespace

bool PrintDlgMgr::startPrint(const QString& filePath, const QString& taskName, int id, bool printNow,
                             bool* skipped)
{
    // Cleared first, so a refusal that has already shown its warning is not reported as skipped.
    if (skipped)
        *skipped = false;
    const ComDat& dat = Singleton<MultiComMgr>::instance()->dat(id);
    if (dat.info.machineId != Singleton<UiStateMgr>::instance()->machineId()) {
        warn(ts(375));
        return false;
    }
    const QString name = QFileInfo(filePath).fileName();
    // Counts bytes, not characters: 90 characters of three bytes each make 270 and are refused.
    if (name.toUtf8().size() > maxFileNameBytes) {
        warn(ts(348).arg(name));
        return false;
    }
    if (printNow) {
        if (dat.status.type == StatusPrinting) {
            warn(ts(325));
            return false;
        }
        // Only a notice: the send goes on once the box is closed.
        warn(ts(376));
    }
    const bool started = Singleton<MultiSendMgr>::instance()->sendMultiGcode({id}, filePath, taskName, printNow);
    if (skipped)
        *skipped = !started;
    return started;
}
