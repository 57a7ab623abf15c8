/*
 * Draws a one-bit mask in which color1 pixels belong to the shape, the square rows refilling the
 * upper corners that the rounding cuts off.
 */
#include "kit/RoundedMask.h"

#include <QPainter>

QBitmap lowerRoundedMask(const QSize& size, int squareRows, int radius)
{
    QBitmap mask(size);
    mask.fill(Qt::color0);
    QPainter painter(&mask);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::color1);
    // Both corner points are inclusive, hence the - 1. squareRows must reach radius for the upper
    // corners to be fully square.
    painter.drawRect(QRect(QPoint(0, 0), QPoint(size.width() - 1, squareRows - 1)));
    painter.drawRoundedRect(QRect(QPoint(0, 0), size), radius, radius);
    return mask;
}
