/*
 * Opens a stored web address on the press, before the base class handles it, and changes the
 * cursor as the mouse enters and leaves.
 */
#include "kit/LinkButton.h"

#include <QDesktopServices>

LinkButton::LinkButton(QWidget* parent) : QPushButton(parent) {}

void LinkButton::setUrl(const QString& text) { m_url = QUrl(text, QUrl::TolerantMode); }

void LinkButton::mousePressEvent(QMouseEvent* e)
{
    // An address that fails the test opens nothing; the press still works as an ordinary button's.
    const QString scheme = m_url.scheme().toLower();
    if (m_url.isValid() && !m_url.host().isEmpty() && (scheme == "http" || scheme == "https"))
        QDesktopServices::openUrl(m_url);
    QPushButton::mousePressEvent(e);
}

void LinkButton::enterEvent(QEvent* e)
{
    setCursor(Qt::PointingHandCursor);
    QPushButton::enterEvent(e);
}

void LinkButton::leaveEvent(QEvent* e)
{
    setCursor(Qt::ArrowCursor);
    QPushButton::leaveEvent(e);
}
