#pragma once

// The window tests' application and helpers.
//
//   TEST_F(UiTest, Something) { ... }      // uiApp() is made before each case
//   FontSizeScope large(FontSizeLarge);    // the UI state's font size, restored after
//   press(w, {5, 5}); moveTo(w, {9, 5}, Qt::LeftButton); release(w, {9, 5});
//   EXPECT_TRUE(near(grab.pixelColor(3, 3), QColor("#ededef")));
//
// uiApp() runs on Qt's offscreen platform (unless QT_QPA_PLATFORM says
// otherwise) with HOME, TMPDIR and XDG_RUNTIME_DIR in a folder of its own,
// so the settings and texts the windows read are the defaults and no test
// touches the user's files, with DejaVu Sans at 12 pixels as the
// application font, so measured texts are the same on every machine, and
// with the UI state's font size small (0).

#include "TestApp.h"

#include "back/Singleton.h"
#include "back/UiStateMgr.h"

#include <QApplication>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QImage>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>

inline QApplication* uiApp()
{
    if (QCoreApplication::instance())
        return testApp();
    // Before any singleton reads them.
    static QTemporaryDir root;
    for (const char* sub : {"home", "tmp", "run"})
        QDir(root.path()).mkpath(sub);
    QFile::setPermissions(root.path() + "/run", QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                    QFileDevice::ExeOwner);
    qputenv("HOME", QFile::encodeName(root.path() + "/home"));
    qputenv("TMPDIR", QFile::encodeName(root.path() + "/tmp"));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(root.path() + "/run"));
    QApplication* app = testApp();
    QFont font("DejaVu Sans");
    font.setPixelSize(12);
    QApplication::setFont(font);
    // The default follows the screen's density; the tests start small.
    Singleton<UiStateMgr>::instance()->setFontSize(FontSizeSmall, nullptr);
    return app;
}

class UiTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(uiApp(), nullptr); }
};

inline UiStateMgr& uiState() { return *Singleton<UiStateMgr>::instance(); }

// Sets the UI state's font size for one scope.
class FontSizeScope {
public:
    explicit FontSizeScope(FontSize size) : m_previous(uiState().fontSize()) { uiState().setFontSize(size, nullptr); }
    ~FontSizeScope() { uiState().setFontSize(m_previous, nullptr); }
    FontSizeScope(const FontSizeScope&) = delete;
    FontSizeScope& operator=(const FontSizeScope&) = delete;

private:
    FontSize m_previous;
};

// Mouse events straight to the widget, at its own coordinates. QTest's
// mouseMove carries no buttons, so it cannot drag; these can.
inline void sendMouse(QWidget* w, QEvent::Type type, const QPointF& pos, Qt::MouseButton button,
                      Qt::MouseButtons buttons)
{
    QMouseEvent e(type, pos, w->mapToGlobal(pos.toPoint()), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}
inline void press(QWidget* w, const QPointF& pos, Qt::MouseButton button = Qt::LeftButton)
{
    sendMouse(w, QEvent::MouseButtonPress, pos, button, button);
}
inline void release(QWidget* w, const QPointF& pos, Qt::MouseButton button = Qt::LeftButton)
{
    sendMouse(w, QEvent::MouseButtonRelease, pos, button, Qt::NoButton);
}
// A move with the buttons held (none: a hover).
inline void moveTo(QWidget* w, const QPointF& pos, Qt::MouseButtons held = Qt::NoButton)
{
    sendMouse(w, QEvent::MouseMove, pos, Qt::NoButton, held);
}

// Colours equal within a tolerance per channel (alpha included).
inline ::testing::AssertionResult near(const QColor& got, const QColor& want, int tolerance = 3)
{
    if (std::abs(got.red() - want.red()) <= tolerance && std::abs(got.green() - want.green()) <= tolerance &&
        std::abs(got.blue() - want.blue()) <= tolerance && std::abs(got.alpha() - want.alpha()) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got " << got.name(QColor::HexArgb).toStdString() << ", want "
                                         << want.name(QColor::HexArgb).toStdString();
}

// The widget as painted, in ARGB32 (premultiplied colours read back plain).
inline QImage grabImage(QWidget* w) { return w->grab().toImage().convertToFormat(QImage::Format_ARGB32); }
