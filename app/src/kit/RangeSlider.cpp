/*
 * Draws a groove with up to two handles and turns mouse input into positions on it. The state is
 * the pair m_first and m_second, kept in order within the range, and m_current, the handle that
 * currentValue speaks for. Public setters take values and mirror them into positions, while the
 * mouse handlers work out positions and pass them to _setLowerValue and _setUpperValue. A press
 * chooses the handle and stores the drag offset, moves use both, and a release clears the pressed
 * flags. place converts a position to pixels for painting and hit tests alike, so the two agree.
 */
#include "kit/RangeSlider.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

// These are read at paint time, so a changed colour shows at the next repaint.
QColor RangeSlider::normalColor("#00a3ec");
QColor RangeSlider::hoverColor("#3FD0FF");
QColor RangeSlider::backgroundColor("#dddddd");

namespace {

// The painting and mouse code also uses 6 and 12 as literal half and full handle sizes, so a new
// size has to be carried over there.
const int handleSize = 12;
// A handle at the minimum starts at pixel 2 and has its centre 6 further on, so the groove begins
// under that centre.
const int grooveInset = 8;
const int grooveThickness = 4;

} // namespace

RangeSlider::RangeSlider(QWidget* parent) : RangeSlider(Qt::Horizontal, BothHandles, parent) {}

RangeSlider::RangeSlider(Qt::Orientation orientation, Options options, QWidget* parent)
    : QWidget(parent), m_orientation(orientation), m_options(options)
{
    if (orientation == Qt::Horizontal)
        setFixedHeight(handleSize);
    else
        setFixedWidth(handleSize);
    // Without tracking, move events arrive only while a button is held, and the hover colour in
    // mouseMoveEvent would not work.
    setMouseTracking(true);
}

// On a horizontal slider with both handles, 28 pixels leave a track of 12: the squares at the two
// ends start at 2 and 14 and just fit side by side.
QSize RangeSlider::minimumSizeHint() const { return QSize(28, 12); }

void RangeSlider::setLowerValue(int value)
{
    // The value is mirrored first and clamped as a position. In the range 0 to 100 with the first
    // handle at 20 (upper value 80), asking for 90 gives position 10, which is raised to 20, so
    // the lower value becomes 80. The signals are emitted even if nothing changed.
    m_second = std::max(m_first, std::min(m_maximum, convertValue(value)));
    m_current = 2;
    emit lowerValueChanged(lowerValue());
    emit currentValueChanged(lowerValue());
    update();
}

void RangeSlider::setUpperValue(int value)
{
    m_first = std::max(m_minimum, std::min(m_second, convertValue(value)));
    m_current = 1;
    emit upperValueChanged(upperValue());
    emit currentValueChanged(upperValue());
    update();
}

void RangeSlider::setRange(int minimum, int maximum)
{
    m_minimum = minimum;
    m_maximum = std::max(minimum, maximum);
    m_first = m_minimum;
    m_second = m_maximum;
    // This counts the values with both ends included, so 1 to 50 gives 50. It is at least 1 for an
    // ordinary range, which keeps the division in place defined. Both handles are set before the
    // first signal, so slots see the finished range.
    m_interval = m_maximum - m_minimum + 1;
    emit lowerValueChanged(lowerValue());
    emit upperValueChanged(upperValue());
    update();
}

int RangeSlider::currentValue() const { return m_current == 1 ? upperValue() : lowerValue(); }

QRect RangeSlider::handleRect(int place) const
{
    const int across = (thickness() - handleSize) / 2;
    if (m_orientation == Qt::Horizontal)
        return QRect(place, across, handleSize, handleSize);
    return QRect(across, place, handleSize, handleSize);
}

int RangeSlider::validLength() const
{
    // With both handles, a 216-pixel slider has a track of 200: the last handle starts at 202 and
    // ends 2 pixels before the edge, mirroring the 2 pixels at the start.
    const bool both = has(FirstHandle) && has(SecondHandle);
    return extent() - (both ? 16 : 10);
}

int RangeSlider::stepValue(int pixels) const
{
    // With 101 values on a track of 200, 20 pixels make 10.1, cut to 10. Without any track the
    // result is 0 instead of a division by zero.
    const int track = validLength();
    return track > 0 ? int(double(m_interval) * pixels / track) : 0;
}

int RangeSlider::place(int position, bool second) const
{
    // The minimum stands at place 2, but a second handle at a minimum that
    // equals the maximum stands at the far end.
    float f = float(position - m_minimum + 1);
    if (position == m_minimum && !(second && m_minimum == m_maximum))
        f = 0.0f;
    // In the range 0 to 100 on a track of 200, position 50 lands at 200 * 51 / 101 + 2, cut to
    // 102, and position 100 at 202.
    return int(float(validLength()) * f / float(m_interval) + 2.0f);
}

int RangeSlider::along(const QPoint& p) const { return m_orientation == Qt::Horizontal ? p.x() : p.y(); }

int RangeSlider::across(const QPoint& p) const { return m_orientation == Qt::Horizontal ? p.y() : p.x(); }

int RangeSlider::extent() const { return m_orientation == Qt::Horizontal ? width() : height(); }

int RangeSlider::thickness() const { return m_orientation == Qt::Horizontal ? height() : width(); }

void RangeSlider::_setLowerValue(int position)
{
    // The argument is a position, not a value, and moves the first handle, so the upper value is
    // announced. In the range 0 to 100 with the second handle at 60, position 70 is cut to 60 and
    // both values become 40.
    m_first = std::max(m_minimum, std::min(m_second, position));
    m_current = 1;
    emit upperValueChanged(upperValue());
    emit currentValueChanged(upperValue());
    update();
}

void RangeSlider::_setUpperValue(int position)
{
    // The counterpart for the second handle: it stops at the first one, so the order of the
    // positions holds.
    m_second = std::max(m_first, std::min(m_maximum, position));
    m_current = 2;
    emit lowerValueChanged(lowerValue());
    emit currentValueChanged(lowerValue());
    update();
}

void RangeSlider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QColor handle = isEnabled() ? normalColor : backgroundColor;
    const bool horizontal = m_orientation == Qt::Horizontal;
    auto span = [&](int from, int length) {
        const int acrossAt = (thickness() - grooveThickness) / 2;
        return horizontal ? QRect(from, acrossAt, length, grooveThickness)
                          : QRect(acrossAt, from, grooveThickness, length);
    };

    painter.setBrush(backgroundColor);
    painter.drawRoundedRect(span(grooveInset, extent() - 2 * grooveInset), 2, 2);

    const int p1 = firstPlace();
    const int p2 = secondPlace();
    // Where a handle is shown, the coloured span ends under its centre: places 2 and 202 give 8 to
    // 208, just the groove of a 216-pixel slider. Where one is left out, the span runs on past
    // that end.
    const int begin = has(FirstHandle) ? p1 + handleSize - 6 : p1 - 6;
    const int end = has(SecondHandle) ? p2 + 6 : p2 + 18;
    painter.setBrush(handle);
    painter.drawRect(span(begin, end - begin));

    auto paintHandle = [&](Option which) {
        if (!has(which))
            return;
        const bool first = which == FirstHandle;
        const bool lit = first ? (m_firstPressed || m_firstHovered) : (m_secondPressed || m_secondHovered);
        painter.setBrush(lit ? hoverColor : handle);
        painter.drawRoundedRect(handleRect(first ? p1 : p2), 6, 6);
    };
    // The current handle lies on top.
    if (m_current == 2) {
        paintHandle(FirstHandle);
        paintHandle(SecondHandle);
    } else {
        paintHandle(SecondHandle);
        paintHandle(FirstHandle);
    }
}

void RangeSlider::mousePressEvent(QMouseEvent* e)
{
    e->accept();
    if (e->buttons() & Qt::LeftButton) {
        const QPoint pt = e->localPos().toPoint();
        const int a = along(pt);
        const int x = across(pt);
        const int p1 = firstPlace();
        const int p2 = secondPlace();

        // The current handle first; a handle left out can be hit too, but
        // dragging it changes nothing.
        m_firstPressed = m_secondPressed = false;
        // Handles may overlap, so the one painted on top is tested first and just one becomes
        // pressed.
        if (m_current == 2) {
            m_secondPressed = handleRect(p2).contains(pt);
            m_firstPressed = !m_secondPressed && handleRect(p1).contains(pt);
        } else {
            m_firstPressed = handleRect(p1).contains(pt);
            m_secondPressed = !m_firstPressed && handleRect(p2).contains(pt);
        }
        if (m_firstPressed) {
            if (m_current != 1) {
                m_current = 1;
                emit currentValueChanged(upperValue());
            }
            // The distance from the handle's centre is kept so that the handle does not jump to
            // the pointer when the drag starts.
            m_dragOffset = a - (p1 + 6);
        } else if (m_secondPressed) {
            if (m_current != 2) {
                m_current = 2;
                emit currentValueChanged(lowerValue());
            }
            m_dragOffset = a - (p2 + 6);
        } else {
            m_current = 0;
        }

        // A press on the groove jumps the nearer handle towards it; the
        // outermost rows across do not count.
        const int track = validLength();
        if (x >= 2 && x <= thickness() - 2 && track > 0) {
            // The product is formed in 64 bits so that a large range cannot overflow it. With 101
            // values on a track of 200, 30 pixels make 15 steps, and a single pixel makes none.
            auto steps = [&](int d) { return int(qint64(m_interval) * d / track); };
            auto moveFirst = [&](int d) { _setLowerValue(m_first + steps(d)); };
            auto moveSecond = [&](int d) { _setUpperValue(m_second + steps(d)); };
            const bool first = has(FirstHandle);
            const bool second = has(SecondHandle);
            if (a < p1) {
                moveFirst(-(p1 + 6 - a));
            } else if ((first && a >= p1 && a <= p1 + 12) || (second && a >= p2)) {
                if (a > p2 + 12)
                    moveSecond(a - (p2 + 6));
            } else if (first && second) {
                // With handles at 2 and 202, a press at 60 lies 46 pixels past the first handle,
                // less than half the gap of 188. The first handle moves by 52 pixels, measured
                // from its centre, which is 26 steps. It is not marked as pressed, so moving on
                // does not drag it.
                if (a - p1 - 12 < (p2 - p1 - 12) / 2)
                    moveFirst(a - (p1 + 6));
                else
                    moveSecond(-((p2 + 6) - a));
            } else if (first) {
                moveFirst(a - (p1 + 6));
            } else if (second) {
                moveSecond(-((p2 + 6) - a));
            }
        }
    }
    update();
}

void RangeSlider::mouseMoveEvent(QMouseEvent* e)
{
    const QPoint pt = e->localPos().toPoint();
    if (e->buttons() == Qt::NoButton) {
        const bool first = handleRect(firstPlace()).contains(pt);
        const bool second = handleRect(secondPlace()).contains(pt);
        if (first != m_firstHovered || second != m_secondHovered) {
            m_firstHovered = first;
            m_secondHovered = second;
            update();
        }
        return;
    }
    if (!(e->buttons() & Qt::LeftButton))
        return;
    e->accept();
    m_firstHovered = m_secondHovered = false;
    const int track = validLength();
    if (track <= 0) // too small to hold its handles
        return;
    const int a = along(pt) - m_dragOffset; // where the handle's centre should go
    // Reverses place: the 8 is the 2-pixel start plus half a handle. On a track of 200 with 101
    // values from 0, centre 108 gives 50.5, cut to 50. Results outside the range are clamped by
    // the setters.
    auto positionAt = [&](int centre) { return int(m_minimum + double(m_interval) * (centre - 8) / track); };
    if (m_firstPressed && has(FirstHandle)) {
        // The first handle cannot pass the second.
        const int position = secondPlace() < a - 6 ? m_second : positionAt(a);
        _setLowerValue(position);
    } else if (m_secondPressed && has(SecondHandle)) {
        const int position = a < firstPlace() + 12 ? m_first : positionAt(a);
        _setUpperValue(position);
    }
}

void RangeSlider::mouseReleaseEvent(QMouseEvent*)
{
    // The release of whichever button ends the drag. m_current stays, so currentValue still speaks
    // for the handle last used.
    m_firstPressed = m_secondPressed = false;
    update();
}
