#include "workspace/SupportEditDlg.h"

#include <utility>

namespace {

SupportEditDlg::RunHook& runHook()
{
    static SupportEditDlg::RunHook hook;
    return hook;
}

} // namespace

SupportEditDlg::SupportEditDlg(QWidget* parent) : TitleDlg(parent, 5, Qt::WindowCloseButtonHint) {}

SupportEditDlg::RunHook SupportEditDlg::setRunHook(RunHook hook) { return std::exchange(runHook(), std::move(hook)); }

int SupportEditDlg::exec()
{
    if (runHook())
        runHook()();
    return QDialog::Rejected;
}
