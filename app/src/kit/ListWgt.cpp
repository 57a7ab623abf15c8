/*
 * Styles a flat list and rounds its lower corners with a mask. A mask does not grow with the
 * widget, so resizeEvent builds a new one from the current size.
 */
#include "kit/ListWgt.h"

#include "kit/RoundedMask.h"

#include <QBitmap>
#include <QResizeEvent>

ListWgt::ListWgt(const QString&, int radius, QWidget* parent) : QListWidget(parent), m_radius(radius)
{
    setStyleSheet(".QListWidget { border: 0px; background-color: #f6f6f6; padding: 0px 3px 0px 3px; outline: 0px; }"
                  ".QListWidget::item { color: black; background-color: #f6f6f6; }"
                  ".QListWidget::item:hover { color: white; background-color: #00a3ec; }"
                  ".QListWidget::item:selected { color: white; background-color: #00a3ec; }");
}

void ListWgt::resizeEvent(QResizeEvent* e)
{
    setMask(lowerRoundedMask(size(), m_radius, m_radius));
    QListWidget::resizeEvent(e);
}
