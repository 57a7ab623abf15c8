#pragma once

#include <QColor>
#include <QFlags>
#include <QWidget>

// A slider with one or two round handles on one groove that selects a range
// of values (the layers shown in the slice preview, as a vertical slider).
//
// The handles sit at positions in [minimum, maximum] that grow left to right
// (or top to bottom), first ≤ second. The values the interface speaks of are
// mirrored, value = minimum + maximum − position: the first handle (left or
// top) carries the upper value, the second (right or bottom) the lower one.
class RangeSlider : public QWidget {
    Q_OBJECT
public:
    enum Option {
        NoHandle = 0x0,
        FirstHandle = 0x1,  // left or top, the upper value
        SecondHandle = 0x2, // right or bottom, the lower value
        BothHandles = FirstHandle | SecondHandle,
    };
    Q_DECLARE_FLAGS(Options, Option)

    // Shared by all sliders: handles and the selected span; a pressed or
    // hovered handle; the groove, and the handles of a disabled slider.
    static QColor normalColor;
    static QColor hoverColor;
    static QColor backgroundColor;

    // Horizontal, both handles.
    explicit RangeSlider(QWidget* parent = nullptr);
    RangeSlider(Qt::Orientation orientation, Options options, QWidget* parent = nullptr);

    QSize minimumSizeHint() const override;

    int minimum() const { return m_minimum; }
    int maximum() const { return m_maximum; }
    int lowerValue() const { return convertValue(m_second); }
    int upperValue() const { return convertValue(m_first); }
    // Within the upper value and the maximum's mirror; the second handle
    // becomes current.
    void setLowerValue(int value);
    // Within the minimum's mirror and the lower value; the first handle
    // becomes current.
    void setUpperValue(int value);
    // Selects the whole range; emits lowerValueChanged(minimum), then
    // upperValueChanged(maximum). A maximum below the minimum is taken as
    // the minimum.
    void setRange(int minimum, int maximum);
    // The value of the current handle (the second's when none is current).
    int currentValue() const;
    // 0 none, 1 the first, 2 the second.
    int currentHandle() const { return m_current; }
    Qt::Orientation orientation() const { return m_orientation; }

    // The 12 × 12 handle square at a place along the groove.
    QRect handleRect(int place) const;
    // The pixels along the groove that the positions span.
    int validLength() const;
    // Pixels along the groove as a number of values.
    int stepValue(int pixels) const;
    // The pixel offset of a handle's square along the groove.
    int firstPlace() const { return place(m_first, false); }
    int secondPlace() const { return place(m_second, true); }

signals:
    void lowerValueChanged(int value);
    void upperValueChanged(int value);
    void currentValueChanged(int value);

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    // Moves the first (second) handle to a position, within the range and
    // the other handle; emits the value it carries.
    void _setLowerValue(int position);
    void _setUpperValue(int position);
    int convertValue(int v) const { return m_minimum + m_maximum - v; }
    int place(int position, bool second) const;
    int along(const QPoint& p) const;
    int across(const QPoint& p) const;
    int extent() const;      // along the groove
    int thickness() const;   // across it
    bool has(Option handle) const { return m_options.testFlag(handle); }

    int m_minimum = 0;
    int m_maximum = 100;
    int m_first = 0;
    int m_second = 100;
    int m_interval = 101;
    int m_current = 2;
    bool m_firstPressed = false;
    bool m_secondPressed = false;
    bool m_firstHovered = false;
    bool m_secondHovered = false;
    int m_dragOffset = 0; // from the pressed handle's centre to the press
    Qt::Orientation m_orientation = Qt::Horizontal;
    Options m_options = BothHandles;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(RangeSlider::Options)
