#include "workspace/MakeHoleOptDlg.h"

#include "back/TextMgr.h"

MakeHoleOptDlg::MakeHoleOptDlg(QWidget* parent) : TitleDlg(parent, 5, Qt::WindowCloseButtonHint)
{
    setWindowTitle(ts(14));
    setFixedSize(300, 260);
}
