/*
 * Fills the widget with its rounded rectangle; the inner scope ends the painter before the base
 * class handler runs, so two painters are never active on it.
 */
#include "workspace/OverlayWgt.h"

#include <QPainter>

OverlayWgt::OverlayWgt(QWidget* parent, const QColor& color, int radius)
    : QWidget(parent), m_color(color), m_radius(radius)
{
}

void OverlayWgt::paintEvent(QPaintEvent* e)
{
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::transparent);
        painter.setBrush(m_color);
        painter.drawRoundedRect(QRect(0, 0, width(), height()), m_radius, m_radius, Qt::AbsoluteSize);
    }
    QWidget::paintEvent(e);
}
