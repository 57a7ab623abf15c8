#pragma once

#include "kit/ImgPushBtn.h"

#include <QPixmap>

// A checkable button in the printer model's colours that shows or hides a
// printer status panel. Disabled until the single connection opens, checked
// while it is open, and the disconnected picture while it is not. The panel
// shows while checked, except in support editing and the leading-hole mode.
class MStatusBtn : public ImgPushBtn {
    Q_OBJECT
public:
    // The panel is not owned.
    explicit MStatusBtn(QWidget* panel);

public slots:
    void onFontSizeChanged(int size);
    void onMachineIdChanged(int id);
    void onMStatusVisibleChanged();

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QWidget* m_panel;
    QPixmap m_disconnected;
};
