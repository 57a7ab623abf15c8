/*
 * Loads the buttons' pictures and stretches them to the widget's rectangle, without keeping their
 * proportions.
 */
#include "kit/ImgPaint.h"

#include <QPainter>
#include <QWidget>

QPixmap loadPicture(const QString& path) { return path.isEmpty() ? QPixmap() : QPixmap(path); }

void paintPicture(QWidget* w, const QPixmap& picture)
{
    if (picture.isNull())
        return;
    // Qt lets a painter draw on a widget only during its paint event.
    QPainter painter(w);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(w->rect(), picture);
}
