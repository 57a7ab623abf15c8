/*
 * Styles a progress bar through one sheet; chunks one pixel wide let the fill grow smoothly.
 */
#include "kit/ProgressBar.h"

ProgressBar::ProgressBar(QWidget* parent) : QProgressBar(parent)
{
    setStyleSheet("QProgressBar { text-align: center; border: 1px solid grey; border-radius: 0px; }"
                  "QProgressBar::chunk { background-color: #3add36; width: 1px; }");
}
