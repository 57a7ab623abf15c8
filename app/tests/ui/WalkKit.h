#pragma once

// What the walks through the whole program share: choosing menu entries
// with the mouse as a person does, the pictures of boxes and popups for the
// manual, and waiting for the scene.

#include "ProgramChild.h"
#include "Shots.h"

#include "kit/MsgDlg.h"
#include "main/MainWindow.h"

#include <QAction>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTest>
#include <QTimer>

namespace walk {

using programtest::waitUntil;

// Runs the walk's child on an X server of its own: its pictures are read
// from the screen, where the windows of tests running beside it must not be.
inline ::testing::AssertionResult run(StartupChild& child, const QString& childCase)
{
    child.setEnv("QT_QPA_PLATFORM", "xcb");
    child.setLauncher({SV_WITH_XVFB});
    return child.run(childCase);
}

// Opens the menu bar's menu by a click on its title.
inline ::testing::AssertionResult openMenu(MainWindow& w, QMenu* menu)
{
    QMenuBar* bar = w.menuBar();
    const QRect title = bar->actionGeometry(menu->menuAction());
    if (!title.isValid())
        return ::testing::AssertionFailure() << "the menu has no title in the menu bar";
    QTest::mouseClick(bar, Qt::LeftButton, {}, title.center());
    if (!waitUntil([&] { return menu->isVisible(); }))
        return ::testing::AssertionFailure() << "the menu did not open";
    return ::testing::AssertionSuccess();
}

// Clicks the entry of an open menu; an entry with a submenu opens it.
inline ::testing::AssertionResult clickEntry(QMenu* menu, QAction* entry)
{
    const QRect place = menu->actionGeometry(entry);
    if (!place.isValid() || !entry->isVisible())
        return ::testing::AssertionFailure() << "no entry " << entry->text().toStdString();
    if (!entry->isEnabled())
        return ::testing::AssertionFailure() << "the entry " << entry->text().toStdString() << " is off";
    QTest::mouseMove(menu, place.center());
    QTest::mouseClick(menu, Qt::LeftButton, {}, place.center());
    if (entry->menu() && !waitUntil([&] { return entry->menu()->isVisible(); }))
        return ::testing::AssertionFailure() << "the submenu did not open";
    return ::testing::AssertionSuccess();
}

// The menu bar's menu, then its entry: File > Load File... and the like.
inline ::testing::AssertionResult choose(MainWindow& w, QMenu* menu, QAction* entry)
{
    if (auto opened = openMenu(w, menu); !opened)
        return opened;
    return clickEntry(menu, entry);
}

// The menu bar's menu whose title is this text ("&Help").
inline QMenu* menuTitled(MainWindow& w, const QString& title)
{
    for (QAction* a : w.menuBar()->actions())
        if (a->menu() && a->text() == title)
            return a->menu();
    return nullptr;
}

// A box as the user sees it: shown, drawn, pictured, hidden again.
inline void shotOfBox(MsgDlg& box, const QString& name)
{
    if (shotDir().isEmpty())
        return;
    box.show();
    (void)QTest::qWaitForWindowExposed(&box);
    QTest::qWait(50);
    saveShot(&box, name);
    box.hide();
}

// The screen's pixels of a rectangle (a popup menu over the window).
inline void shotOfArea(const QRect& area, const QString& name)
{
    const QString dir = shotDir();
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    QTest::qWait(50);
    QScreen* screen = QGuiApplication::primaryScreen();
    screen->grabWindow(0, area.x(), area.y(), area.width(), area.height()).save(dir + "/" + name + ".png", "PNG");
}

// A widget once it is drawn.
inline void shotOf(QWidget* w, const QString& name)
{
    if (shotDir().isEmpty())
        return;
    (void)QTest::qWaitForWindowExposed(w);
    QTest::qWait(50);
    saveShot(w, name);
}

// A window as the screen shows it, the 3D view's OpenGL drawing included
// (which a widget's own picture leaves black); popups over it too.
inline void shotOfWindow(QWidget* w, const QString& name)
{
    if (shotDir().isEmpty())
        return;
    (void)QTest::qWaitForWindowExposed(w);
    QTest::qWait(200);
    shotOfArea(QRect(w->mapToGlobal(QPoint(0, 0)), w->size()), name);
}

} // namespace walk
