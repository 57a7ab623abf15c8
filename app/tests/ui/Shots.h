#pragma once

// Pictures of the windows as a walk leaves them, for a person to look at
// and for the user manual: written only when SV_SHOT_DIR names a folder
// (scripts/screenshots.sh sets it), so an ordinary test run writes nothing.
//
//   saveShot(&dialog, "printing-connected");   // <SV_SHOT_DIR>/printing-connected.png

#include <QDir>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QString>
#include <QWidget>

inline QString shotDir() { return QString::fromLocal8Bit(qgetenv("SV_SHOT_DIR")); }

// The widget as drawn (a top-level window with its frameless frame), or the
// whole screen for a null widget. Returns the file written, empty when none.
inline QString saveShot(QWidget* w, const QString& name)
{
    const QString dir = shotDir();
    if (dir.isEmpty())
        return {};
    QDir().mkpath(dir);
    QPixmap picture;
    if (w)
        picture = w->grab();
    else if (QScreen* screen = QGuiApplication::primaryScreen())
        picture = screen->grabWindow(0);
    const QString path = QDir(dir).filePath(name + ".png");
    return picture.save(path, "PNG") ? path : QString();
}
