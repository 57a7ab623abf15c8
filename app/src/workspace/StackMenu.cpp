/*
 * Passes the shortcuts to AddDelMenu, then calls finish() once that is built.
 */
#include "workspace/StackMenu.h"

StackMenu::StackMenu()
    : AddDelMenu(QKeySequence(Qt::SHIFT + Qt::Key_A), QKeySequence(Qt::SHIFT + Qt::Key_D),
                 {{60, 90, 120}, {60, 90, 120}})
{
    finish();
}
