#pragma once

#include "kit/ImgPushBtn.h"

#include <QLabel>
#include <QPainterPath>
#include <QPoint>
#include <QWidget>

// The title bar of a frameless dialog: the logo and the title together in the
// middle, a close button at the right. Dragging it with the left button moves
// the dialog. It is the dialog's event filter, so every window-title change
// shows in it.
class TitleBar : public QWidget {
    Q_OBJECT
public:
    // The dialog's corner radius; the parent is the dialog.
    TitleBar(int radius, QWidget* parent);

    // The close button shows exactly when the parent's flags hold
    // Qt::WindowCloseButtonHint; without a parent nothing changes.
    void updateWindowFlags();
    // Height int(28 × s), logo int(18 × s) square, s the font size's scale.
    void updateFontSize(int fontSize);
    bool eventFilter(QObject* watched, QEvent* e) override;

    QLabel* titleLabel() { return &m_title; }
    QLabel* logoLabel() { return &m_logo; }
    ImgPushBtn* closeButton() { return &m_close; }
    bool dragging() const { return m_dragging; }

public slots:
    // Closes the parent; for a dialog a rejection.
    void onClose();

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    // The outline with rounded top corners and square bottom corners, which
    // covers the top of the dialog's body exactly.
    void updateRoundPath();

    bool m_dragging = false;
    int m_radius;
    QLabel m_logo;
    QLabel m_title;
    ImgPushBtn m_close;
    QPoint m_dragOffset; // window position minus the press's global position
    QPainterPath m_path;
};
