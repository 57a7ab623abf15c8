#pragma once

// Solid-colour state pictures for the picture-button tests, and which of
// them a widget paints, by its centre's colour:
//
//   const SolidPictures pics;                 // "normal", "pressed", "hover", ...
//   ImgPushBtn b(40, 30, pics.path("normal"), ...);
//   EXPECT_EQ(shownPicture(&b, pics), "normal");

#include "UiTest.h"

#include <QApplication>
#include <QColor>
#include <QEnterEvent>
#include <QImage>
#include <QPalette>
#include <QTemporaryDir>

#include <string>
#include <utility>
#include <vector>

class SolidPictures {
public:
    SolidPictures()
    {
        for (const auto& [name, colour] : colours()) {
            QImage image(8, 8, QImage::Format_ARGB32);
            image.fill(QColor(colour));
            image.save(path(name));
        }
    }
    QString path(const QString& name) const { return m_dir.path() + "/" + name + ".png"; }

    static const std::vector<std::pair<const char*, const char*>>& colours()
    {
        static const std::vector<std::pair<const char*, const char*>> all = {
            {"normal", "#ff0000"},  {"pressed", "#00ff00"},  {"hover", "#0000ff"},
            {"disabled", "#808080"}, {"expanded", "#ffff00"}, {"checked", "#00ffff"},
        };
        return all;
    }

private:
    QTemporaryDir m_dir;
};

// "nothing" when only the window's background shows.
inline std::string shownPicture(QWidget* w)
{
    const QColor c = grabImage(w).pixelColor(w->width() / 2, w->height() / 2);
    if (c.alpha() == 0 || c == w->palette().color(QPalette::Window))
        return "nothing";
    for (const auto& [name, colour] : SolidPictures::colours())
        if (near(c, QColor(colour)))
            return name;
    return c.name().toStdString();
}

// The mouse entering and leaving the widget.
inline void enter(QWidget* w)
{
    QEnterEvent e(QPointF(5, 5), QPointF(5, 5), QPointF(w->mapToGlobal(QPoint(5, 5))));
    QApplication::sendEvent(w, &e);
}

inline void leave(QWidget* w)
{
    QEvent e(QEvent::Leave);
    QApplication::sendEvent(w, &e);
}

