#pragma once

// What the walks through the whole program share: choosing menu entries
// with the mouse as a person does, the pictures of boxes and popups for the
// manual, and waiting for the scene.

#include "ProgramChild.h"
#include "Shots.h"

#include "back/PathMgr.h"
#include "kit/MsgDlg.h"
#include "main/MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTest>
#include <QTimer>

namespace walk {

// Pumps events until the condition holds. Well below the limit a child
// case has to finish in, so that a step that never comes is told as a
// failure with the program's log, not as a child that was stopped.
// A slice through the engine takes longer: under the sanitizers, on a
// loaded machine, well over half a minute.
constexpr int kChildMs = 300000;
constexpr int kSliceMs = 150000;
inline bool waitFor(const std::function<bool()>& condition, int ms = 30000) { return QTest::qWaitFor(condition, ms); }

// Runs the walk's child on an X server of its own: its pictures are read
// from the screen, where the windows of tests running beside it must not be.
inline ::testing::AssertionResult run(StartupChild& child, const QString& childCase)
{
    child.setEnv("QT_QPA_PLATFORM", "xcb");
    child.setLauncher({SV_WITH_XVFB});
    return child.run(childCase, kChildMs);
}

// The run's failures were written to the program's log (its standard
// output): shown on the case's own after a failed run.
inline void showLogOnFailure()
{
    if (!::testing::Test::HasFailure())
        return;
    QFile log(Singleton<PathMgr>::instance()->tempDir() + "/ui.log");
    if (log.open(QIODevice::ReadOnly))
        std::printf("---- the program's log ----\n%s\n---- end of the log ----\n", log.readAll().constData());
}

// Opens the menu bar's menu by a click on its title once no dialog is open,
// and waits until the menu is drawn and stays open: under load a dialog
// closed just before may hand the activation back late, and an activation
// closes open popups; the menu is then opened again.
inline ::testing::AssertionResult openMenu(MainWindow& w, QMenu* menu)
{
    QMenuBar* bar = w.menuBar();
    const QRect title = bar->actionGeometry(menu->menuAction());
    if (!title.isValid())
        return ::testing::AssertionFailure() << "the menu has no title in the menu bar";
    if (!waitFor([] { return !QApplication::activeModalWidget(); }))
        return ::testing::AssertionFailure() << "a dialog stays open";
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (attempt > 0) {
            // As a person would: Escape leaves the menu bar, then again.
            QTest::keyClick(bar, Qt::Key_Escape);
            QTest::qWait(300);
        }
        if (!menu->isVisible())
            QTest::mouseClick(bar, Qt::LeftButton, {}, title.center());
        if (!QTest::qWaitFor([&] { return menu->isVisible(); }, 5000) || !QTest::qWaitForWindowExposed(menu))
            continue;
        QTest::qWait(100);
        if (menu->isVisible())
            return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "the menu did not open";
}

// Clicks the entry of an open menu, once the window has turned it on (it
// follows the task thread's reports); an entry with a submenu is opened by
// resting the mouse on it, as a person does. Succeeds when the entry was
// chosen (or its submenu is open).
inline ::testing::AssertionResult clickEntry(QMenu* menu, QAction* entry)
{
    const QRect place = menu->actionGeometry(entry);
    if (!place.isValid() || !entry->isVisible())
        return ::testing::AssertionFailure() << "no entry " << entry->text().toStdString();
    if (!waitFor([&] { return entry->isEnabled(); }))
        return ::testing::AssertionFailure() << "the entry " << entry->text().toStdString() << " is off";
    QTest::mouseMove(menu, place.center());
    if (entry->menu()) {
        if (!QTest::qWaitFor([&] { return entry->menu()->isVisible() || !menu->isVisible(); }, 3000))
            QTest::mouseClick(menu, Qt::LeftButton, {}, place.center());
        if (!waitFor([&] { return entry->menu()->isVisible() || !menu->isVisible(); }) ||
            !entry->menu()->isVisible())
            return ::testing::AssertionFailure() << "the submenu of " << entry->text().toStdString()
                                                 << " did not open";
        return ::testing::AssertionSuccess();
    }
    bool chosen = false;
    const QMetaObject::Connection c = QObject::connect(entry, &QAction::triggered, [&] { chosen = true; });
    // A menu under load may let the first click pass while it settles: a
    // person clicks again.
    for (int click = 0; click < 3 && !chosen && menu->isVisible(); ++click) {
        if (click > 0)
            QTest::qWait(200);
        QTest::mouseClick(menu, Qt::LeftButton, {}, place.center());
    }
    QObject::disconnect(c);
    if (!chosen) {
        QWidget* popup = QApplication::activePopupWidget();
        QWidget* grabber = QWidget::mouseGrabber();
        return ::testing::AssertionFailure()
               << "the click did not choose " << entry->text().toStdString() << " (menu shown " << menu->isVisible()
               << ", active entry " << (menu->activeAction() ? menu->activeAction()->text().toStdString() : "none")
               << ", active popup " << (popup ? popup->metaObject()->className() : "none") << ", grabber "
               << (grabber ? grabber->metaObject()->className() : "none") << ", modal "
               << (QApplication::activeModalWidget() ? "yes" : "no") << ")";
    }
    return ::testing::AssertionSuccess();
}

// The menu bar's menu, then its entry: File > Load File... and the like. A
// menu that closed before the click (the window system took its grab away
// while it opened) is opened again, as a person would.
inline ::testing::AssertionResult choose(MainWindow& w, QMenu* menu, QAction* entry)
{
    ::testing::AssertionResult result = ::testing::AssertionFailure();
    for (int attempt = 0; attempt < 3; ++attempt) {
        result = openMenu(w, menu);
        if (result)
            result = clickEntry(menu, entry);
        if (result)
            return result;
        if (entry->isEnabled() && !menu->isVisible())
            continue;
        return result;
    }
    return result;
}

// The same through a submenu: File > Sample Files > full-arch.stl.
inline ::testing::AssertionResult choose(MainWindow& w, QMenu* menu, QAction* submenu, QAction* entry)
{
    ::testing::AssertionResult result = ::testing::AssertionFailure();
    for (int attempt = 0; attempt < 3; ++attempt) {
        result = openMenu(w, menu);
        if (result)
            result = clickEntry(menu, submenu);
        if (result)
            result = clickEntry(submenu->menu(), entry);
        if (result || !entry->isEnabled())
            return result;
        // Whatever stayed open is closed before the next try.
        for (QMenu* m : {submenu->menu(), menu})
            if (m->isVisible())
                m->hide();
    }
    return result;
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
