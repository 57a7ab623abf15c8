/*
 * Keeps a pointer to the picture of the current state and paints what it points at. Mouse, enter,
 * leave and enabled-change events choose the picture through showPicture, then the base class
 * handles the event itself. paintEvent adds one rule at drawing time, for checked buttons.
 */
#include "kit/ImgPushBtn.h"

#include "kit/ImgPaint.h"

#include <QMouseEvent>

ImgPushBtn::ImgPushBtn(int w, int h, const QString& normal, const QString& pressed, const QString& hover,
                       const QString& disabled)
    : m_normal(loadPicture(normal)), m_pressed(loadPicture(pressed)), m_hover(loadPicture(hover)), m_disabled(loadPicture(disabled))
{
    setFixedSize(w, h);
}

void ImgPushBtn::setEnabled(bool enabled)
{
    // When the base call below sends EnabledChange, changeEvent picks the same picture and
    // showPicture returns early.
    showPicture(enabled ? m_normal : disabledOrNormal());
    QAbstractButton::setEnabled(enabled);
}

void ImgPushBtn::setDisabled(bool disabled) { setEnabled(!disabled); }

void ImgPushBtn::resetImage(const QString& normal, const QString& pressed, const QString& hover,
                            const QString& disabled)
{
    // m_current points at a member, so it follows the new picture.
    m_normal = loadPicture(normal);
    m_pressed = loadPicture(pressed);
    m_hover = loadPicture(hover);
    m_disabled = loadPicture(disabled);
    // The pointer has not changed, so showPicture would do nothing; the repaint has to be asked
    // for here.
    update();
}

void ImgPushBtn::mousePressEvent(QMouseEvent* e)
{
    showPicture(m_pressed);
    QAbstractButton::mousePressEvent(e);
}

void ImgPushBtn::mouseReleaseEvent(QMouseEvent* e)
{
    // Chosen before the base class emits clicked, so a slot that disables the button still has the
    // last word on the picture.
    showPicture(hitButton(e->pos()) ? m_hover : m_normal);
    QAbstractButton::mouseReleaseEvent(e);
}

void ImgPushBtn::mouseMoveEvent(QMouseEvent* e)
{
    if (!rect().contains(e->pos()))
        showPicture(m_normal);
    QAbstractButton::mouseMoveEvent(e);
}

void ImgPushBtn::enterEvent(QEvent* e)
{
    if (isEnabled())
        showPicture(m_hover);
    QAbstractButton::enterEvent(e);
}

void ImgPushBtn::leaveEvent(QEvent* e)
{
    if (isEnabled())
        showPicture(m_normal);
    QAbstractButton::leaveEvent(e);
}

void ImgPushBtn::paintEvent(QPaintEvent*)
{
    const QPixmap* picture = m_current;
    // Compared by address, so hover and disabled pictures are kept. With no disabled picture, a
    // disabled button points at m_normal and shows the pressed one when checked.
    if (picture == &m_normal && isCheckable() && isChecked())
        picture = &m_pressed;
    paintPicture(this, *picture);
}

void ImgPushBtn::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::EnabledChange)
        showPicture(isEnabled() ? m_normal : disabledOrNormal());
    QAbstractButton::changeEvent(e);
}

// Stores the address of its argument, so callers must pass one of the members, never a temporary.
void ImgPushBtn::showPicture(const QPixmap& picture)
{
    if (m_current == &picture)
        return;
    m_current = &picture;
    update();
}

const QPixmap& ImgPushBtn::disabledOrNormal() const { return m_disabled.isNull() ? m_normal : m_disabled; }
