#pragma once

#include "kit/TitleBar.h"

#include <QDialog>

class QBoxLayout;

// The base of the program's dialogs: frameless and translucent, it paints its
// own white body with rounded corners inside a soft shadow of shadowWidth
// pixels and carries its own title bar. Where translucent windows would show
// black (X11 without a compositing manager) it is opaque, the shadow and
// corners over the window colour. Subclasses put their content into
// mainLayout(); after a font-size change they call updateFontSize() and
// setFixedSize() with their scaled content size.
class TitleDlg : public QDialog {
    Q_OBJECT
public:
    // The margin on every side, in which the shadow lies.
    static const int shadowWidth = 5;

    // The program's dialogs pass a radius of 4, 5 or 10 and the flags
    // Qt::WindowCloseButtonHint (which shows the close button).
    TitleDlg(QWidget* parent, int radius, Qt::WindowFlags flags);

    // Below the title bar, for the subclass's content.
    QBoxLayout* mainLayout() { return m_mainLayout; }
    // Always frameless; the title bar follows the close-button hint.
    void setWindowFlags(Qt::WindowFlags flags);
    // A content of w × h: at least w + 2 × shadowWidth wide (the title bar at
    // least w), exactly h + 2 × shadowWidth high.
    void setFixedSize(int w, int h);
    int titleBarHeight() const { return m_titleBar.height(); }
    void setTitleBarVisible(bool visible);
    // The title bar at the UI state's current font size.
    void updateFontSize();
    TitleBar* titleBar() { return &m_titleBar; }

protected:
    // Subclasses that override it call this one.
    void showEvent(QShowEvent* e) override;
    // Presses and wheel turns never reach the window beneath.
    void mousePressEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    int m_radius;
    TitleBar m_titleBar;
    QBoxLayout* m_mainLayout; // owned by the outer layout
};
