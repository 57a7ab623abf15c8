/*
 * Draws a radio button from the picture that m_current points at. Checking picks the pressed
 * picture and unchecking the normal one; onToggle does this for clicks and for changes made by
 * sibling buttons too. The mouse handlers change the picture only while the button is enabled and
 * unchecked.
 */
#include "kit/ImgRdoBtn.h"

#include "kit/ImgPaint.h"

ImgRdoBtn::ImgRdoBtn(int w, int h, const QString& normal, const QString& pressed, const QString& hover,
                     const QString& disabled)
    : m_current(&m_normal), m_normal(loadPicture(normal)), m_pressed(loadPicture(pressed)),
      m_hover(loadPicture(hover)), m_disabled(loadPicture(disabled))
{
    setFixedSize(w, h);
    // The base setChecked is not virtual; this connection keeps the picture right when it is
    // called through a base pointer.
    connect(this, &QRadioButton::toggled, this, &ImgRdoBtn::onToggle);
}

void ImgRdoBtn::setChecked(bool checked)
{
    m_current = checked ? &m_pressed : &m_normal;
    QRadioButton::setChecked(checked);
}

void ImgRdoBtn::setEnabled(bool enabled)
{
    m_current = enabled ? &m_normal : (m_disabled.isNull() ? &m_normal : &m_disabled);
    QRadioButton::setEnabled(enabled);
}

void ImgRdoBtn::setDisabled(bool disabled) { setEnabled(!disabled); }

void ImgRdoBtn::onToggle(bool checked)
{
    m_current = checked ? &m_pressed : &m_normal;
    update();
}

void ImgRdoBtn::enterEvent(QEvent* e)
{
    // A checked button keeps its pressed picture under the mouse.
    if (isEnabled() && !isChecked()) {
        m_current = &m_hover;
        update();
    }
    QRadioButton::enterEvent(e);
}

void ImgRdoBtn::leaveEvent(QEvent* e)
{
    if (isEnabled() && !isChecked()) {
        m_current = &m_normal;
        update();
    }
    QRadioButton::leaveEvent(e);
}

void ImgRdoBtn::paintEvent(QPaintEvent*) { paintPicture(this, *m_current); }

// Makes the whole picture clickable, where QRadioButton would use the style's area for indicator
// and text.
bool ImgRdoBtn::hitButton(const QPoint& pos) const { return rect().contains(pos); }
