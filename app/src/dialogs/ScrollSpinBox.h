#pragma once

#include <QDoubleSpinBox>

// A decimal spin box that the mouse wheel steps only while it has the
// keyboard focus; over an unfocused box the wheel scrolls what holds it.
class ScrollSpinBox : public QDoubleSpinBox {
public:
    ScrollSpinBox();

protected:
    void wheelEvent(QWheelEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
};
