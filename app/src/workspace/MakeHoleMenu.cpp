/*
 * Turns the add and delete buttons of the hole tool into the hole mode kept by UiStateMgr, which
 * the 3D view reads.
 */
#include "workspace/MakeHoleMenu.h"

#include "back/Singleton.h"
#include "back/TextMgr.h"
#include "back/UiStateMgr.h"

MakeHoleMenu::MakeHoleMenu()
    : AddDelMenu(QKeySequence(Qt::Key_A), QKeySequence(Qt::Key_D), {{66, 99, 132}, {60, 90, 120}})
{
    finish();
}

void MakeHoleMenu::onBtnToggled(bool checked)
{
    // The button being switched off reports too; only the one switched on sets the mode.
    if (!checked)
        return;
    // Any sender but the delete button means adding.
    const MakeHoleMode mode = sender() == delBtn() ? MakeHoleDelete : MakeHoleAdd;
    Singleton<UiStateMgr>::instance()->setMakeHoleMode(mode, this);
}

void MakeHoleMenu::translate()
{
    AddDelMenu::translate();
    addBtn()->setToolTip(ts(390));
    delBtn()->setToolTip(ts(391));
}

QBoxLayout* MakeHoleMenu::createBtnLblLayout(QWidget* btn, QLabel* label)
{
    auto* box = new QVBoxLayout;
    box->setSpacing(8);
    box->addWidget(btn, 0, Qt::AlignHCenter);
    box->addWidget(label);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    return box;
}
