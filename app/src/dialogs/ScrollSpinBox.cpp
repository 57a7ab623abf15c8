#include "dialogs/ScrollSpinBox.h"

#include <QWheelEvent>

// Strong focus: a wheel over the box does not give it the focus.
ScrollSpinBox::ScrollSpinBox() { setFocusPolicy(Qt::StrongFocus); }

void ScrollSpinBox::focusInEvent(QFocusEvent* e)
{
    setFocusPolicy(Qt::WheelFocus);
    QDoubleSpinBox::focusInEvent(e);
}

void ScrollSpinBox::focusOutEvent(QFocusEvent* e)
{
    setFocusPolicy(Qt::StrongFocus);
    QDoubleSpinBox::focusOutEvent(e);
}

void ScrollSpinBox::wheelEvent(QWheelEvent* e)
{
    if (focusPolicy() == Qt::WheelFocus)
        QDoubleSpinBox::wheelEvent(e);
    else
        e->ignore();
}
