/*
 * Keeps an expanded flag and a picture pointer beside the radio button's checked state. A click
 * turns the flag over in onClick, while onToggle folds the button up when it loses its check, for
 * instance to a sibling. setChecked and setEnabled hide the base functions of the same names,
 * which are not virtual, so they must be called through this type to keep flag and picture in
 * step.
 */
#include "kit/ImgExpandBtn.h"

#include "kit/ImgPaint.h"

#include <QMouseEvent>

ImgExpandBtn::ImgExpandBtn(int w, int h, int hitW, int hitH, const QString& normal, const QString& hover,
                           const QString& expandedPic, const QString& disabled)
    : m_hitRect(0, 0, hitW, hitH), m_current(&m_normal), m_normal(loadPicture(normal)),
      m_hoverPic(loadPicture(hover)), m_expandedPic(loadPicture(expandedPic)), m_disabled(loadPicture(disabled))
{
    // Without a picture of its own, the disabled state looks like the normal one instead of
    // drawing nothing.
    if (m_disabled.isNull())
        m_disabled = m_normal;
    setFixedSize(w, h);
    connect(this, &QRadioButton::clicked, this, &ImgExpandBtn::onClick);
    connect(this, &QRadioButton::toggled, this, &ImgExpandBtn::onToggle);
}

void ImgExpandBtn::setChecked(bool state)
{
    m_current = !isEnabled() ? &m_disabled : (state ? &m_expandedPic : &m_normal);
    m_expanded = state;
    // Emitted even when the state is the same as before, so connected slots must cope with
    // repeats.
    emit expanded(state);
    QRadioButton::setChecked(state);
}

void ImgExpandBtn::setEnabled(bool enabled)
{
    if (enabled && !isEnabled()) {
        m_current = m_expanded ? &m_expandedPic : &m_normal;
        QRadioButton::setEnabled(true);
    } else if (!enabled && isEnabled()) {
        m_current = &m_disabled;
        QRadioButton::setEnabled(false);
    }
    // A disabled button does not stay expanded: listeners are told to fold up before the check is
    // removed.
    if (!isEnabled() && isChecked()) {
        m_current = &m_disabled;
        m_expanded = false;
        emit expanded(false);
        // An exclusive radio button cannot be unchecked directly.
        const bool exclusive = autoExclusive();
        setAutoExclusive(false);
        QRadioButton::setChecked(false);
        // Put back so that the button takes part in its siblings' exclusive choice again.
        setAutoExclusive(exclusive);
    }
    update();
}

// QSize takes the width first, so the arguments change places: setHitSize(20, 50) gives a
// rectangle 50 wide and 20 high.
void ImgExpandBtn::setHitSize(int height, int width) { m_hitRect.setSize(QSize(width, height)); }

void ImgExpandBtn::onClick()
{
    const bool state = !m_expanded;
    m_current = !isEnabled() ? &m_disabled : (state ? &m_expandedPic : &m_normal);
    m_expanded = state;
    emit expanded(state);
    QRadioButton::setChecked(state);
    update();
}

void ImgExpandBtn::onToggle(bool checked)
{
    // toggled arrives before clicked. If checking set the flag here, onClick would turn it
    // straight back.
    if (checked)
        return;
    m_current = isEnabled() ? &m_normal : &m_disabled;
    m_expanded = false;
    emit expanded(false);
    update();
}

void ImgExpandBtn::mouseMoveEvent(QMouseEvent* e)
{
    m_hover = true;
    // An expanded button keeps its picture under the mouse; a folded one shows hover only inside
    // the hit rectangle.
    if (!m_expanded)
        m_current = m_hitRect.contains(e->localPos().toPoint()) ? &m_hoverPic : &m_normal;
    update();
    QRadioButton::mouseMoveEvent(e);
}

void ImgExpandBtn::leaveEvent(QEvent* e)
{
    m_hover = false;
    if (isEnabled()) {
        m_current = m_expanded ? &m_expandedPic : &m_normal;
        update();
    }
    QRadioButton::leaveEvent(e);
}

void ImgExpandBtn::paintEvent(QPaintEvent*) { paintPicture(this, *m_current); }

// The base class asks this before it accepts a press, so the rest of the widget ignores clicks.
bool ImgExpandBtn::hitButton(const QPoint& pos) const { return m_hitRect.contains(pos); }
