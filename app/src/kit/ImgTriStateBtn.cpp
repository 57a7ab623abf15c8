/*
 * Draws a button from five pictures and runs its states from flags of its own. Clicks, setChecked
 * and setEnabled change the flags and send signals; applyPicture turns the flags into one pointer,
 * which paintEvent draws. The hit rectangle, not the widget's size, decides what counts as a click
 * or a hover.
 */
#include "kit/ImgTriStateBtn.h"

#include "kit/ImgPaint.h"

#include <QMouseEvent>

ImgTriStateBtn::ImgTriStateBtn(int w, int h, int hitW, int hitH, const QString& normal, const QString& checked,
                               const QString& hover, const QString& checkedExpanded, const QString& disabled)
    : m_hitRect(0, 0, hitW, hitH), m_current(&m_normal), m_normal(loadPicture(normal)),
      m_checkedPic(loadPicture(checked)), m_hoverPic(loadPicture(hover)),
      m_checkedExpanded(loadPicture(checkedExpanded)), m_disabled(loadPicture(disabled))
{
    setFixedSize(w, h);
    connect(this, &QRadioButton::clicked, this, &ImgTriStateBtn::onClick);
    connect(this, &QRadioButton::toggled, this, &ImgTriStateBtn::onToggle);
}

// Disabled wins over checked and checked over hover, so a checked button under the mouse keeps its
// checked picture.
void ImgTriStateBtn::applyPicture()
{
    if (!m_enabled)
        m_current = m_disabled.isNull() ? &m_normal : &m_disabled;
    else if (m_checked)
        m_current = m_expanded ? &m_checkedExpanded : &m_checkedPic;
    else
        m_current = m_hover ? &m_hoverPic : &m_normal;
    update();
}

void ImgTriStateBtn::setChecked(bool state)
{
    m_checked = state;
    emit toggled(state);
}

void ImgTriStateBtn::setEnabled(bool enabled)
{
    m_enabled = enabled;
    if (!enabled) {
        // For a checked button toggled(false) runs onToggle at once, which folds in and emits
        // expanded(false); the second test then finds nothing left to fold, so that signal goes
        // out once.
        if (m_checked) {
            m_checked = false;
            emit toggled(false);
        }
        if (m_expanded) {
            m_expanded = false;
            emit expanded(false);
        }
    }
    applyPicture();
    QRadioButton::setEnabled(enabled);
}

void ImgTriStateBtn::updateExpandPix() { applyPicture(); }

void ImgTriStateBtn::setExpaned(bool state)
{
    m_expanded = state;
    applyPicture();
}

void ImgTriStateBtn::setHitSize(int height, int width) { m_hitRect.setSize(QSize(width, height)); }

void ImgTriStateBtn::onClick()
{
    if (!m_enabled)
        return;
    // Qt checks the radio button, and so emits toggled, before clicked. A first click therefore
    // usually finds m_checked set by onToggle and flips m_expanded from false to true; the else
    // branch serves a radio button already checked while the flag is off.
    if (m_checked) {
        m_expanded = !m_expanded;
        emit expanded(m_expanded);
    } else {
        m_checked = true;
        emit toggled(true);
        m_expanded = true;
        emit expanded(true);
    }
    applyPicture();
}

void ImgTriStateBtn::onToggle(bool checked)
{
    m_checked = checked;
    if (!checked && m_expanded) {
        m_expanded = false;
        emit expanded(false);
    }
    applyPicture();
}

void ImgTriStateBtn::mouseMoveEvent(QMouseEvent* e)
{
    m_hover = m_hitRect.contains(e->localPos().toPoint());
    applyPicture();
    QRadioButton::mouseMoveEvent(e);
}

void ImgTriStateBtn::leaveEvent(QEvent* e)
{
    m_hover = false;
    applyPicture();
    QRadioButton::leaveEvent(e);
}

void ImgTriStateBtn::paintEvent(QPaintEvent*) { paintPicture(this, *m_current); }

bool ImgTriStateBtn::hitButton(const QPoint& pos) const { return m_hitRect.contains(pos); }
