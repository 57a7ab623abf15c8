#pragma once

#include <QBitmap>
#include <QSize>

// The mask of a widget of the given size with its upper corners square and
// its lower corners rounded by radius: the top squareRows pixel rows whole,
// and a rounded rectangle over the whole size.
QBitmap lowerRoundedMask(const QSize& size, int squareRows, int radius);
