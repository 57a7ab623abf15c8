#pragma once

#include <QPixmap>
#include <QString>

class QWidget;

// The picture buttons' common steps: a picture from a resource path (null
// for an empty or unknown path), and one drawn smoothly over the whole widget
// (nothing for a null picture).
QPixmap loadPicture(const QString& path);
void paintPicture(QWidget* w, const QPixmap& picture);
