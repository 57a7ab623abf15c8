/*
 * Stands in for a window's own title bar: it shows logo, title and close button, and moves or
 * closes its parent widget. The title arrives through eventFilter, so the bar must be installed as
 * an event filter on the window whose title it shows. Dragging runs from press through move to
 * release, sharing m_dragging and m_dragOffset. The background is painted from a path that is
 * rebuilt when the size changes.
 */
#include "kit/TitleBar.h"

#include "back/Singleton.h"
#include "back/UiStateMgr.h"
#include "back/Utils.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QSpacerItem>

TitleBar::TitleBar(int radius, QWidget* parent)
    : QWidget(parent), m_radius(radius), m_close(10, 10, ":/title-close", ":/title-closeHover", ":/title-closeHover", "")
{
    m_title.setScaledContents(true);
    m_title.setStyleSheet("color: black; margin-left: 0px;");
    // Titles name files and printers: never read them as markup.
    m_title.setTextFormat(Qt::PlainText);
    m_logo.setScaledContents(true);
    m_logo.setPixmap(QPixmap(":/logo"));

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 5, 0);
    row->addSpacerItem(new QSpacerItem(10, 0, QSizePolicy::Minimum, QSizePolicy::Minimum));
    // This stretch and the equal one after the title keep logo and title together in the middle.
    row->addStretch(1);
    row->addWidget(&m_logo);
    row->addWidget(&m_title);
    row->addStretch(1);
    row->addWidget(&m_close);

    updateWindowFlags();
    updateFontSize(Singleton<UiStateMgr>::instance()->fontSize());
    connect(&m_close, &ImgPushBtn::clicked, this, &TitleBar::onClose);
}

// The flags are read just at this moment, so this has to run again after the parent's window flags
// change.
void TitleBar::updateWindowFlags()
{
    if (QWidget* p = parentWidget())
        m_close.setVisible(p->windowFlags().testFlag(Qt::WindowCloseButtonHint));
}

void TitleBar::updateFontSize(int fontSize)
{
    const float s = Utils::fontScaleFactor(fontSize);
    // Sizes are cut to whole pixels: a factor of 1.5 gives a bar of 42 and a logo of 27.
    setFixedHeight(int(28 * s));
    const int logo = int(18 * s);
    m_logo.setFixedSize(logo, logo);
}

bool TitleBar::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::WindowTitleChange && watched) {
        layout()->setContentsMargins(10, 0, 10, 0);
        const auto* w = qobject_cast<const QWidget*>(watched);
        m_title.setText(w ? w->windowTitle() : QString());
        // Returning true consumes the event, so the watched object does not receive it.
        return true;
    }
    return QWidget::eventFilter(watched, e);
}

void TitleBar::onClose()
{
    if (QWidget* p = parentWidget())
        p->close();
}

void TitleBar::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return;
    m_dragging = true;
    // qRound rounds halves up, also for negative coordinates.
    m_dragOffset = window()->pos() - e->screenPos().toPoint();
}

void TitleBar::mouseMoveEvent(QMouseEvent* e)
{
    if (m_dragging)
        if (QWidget* p = parentWidget())
            p->move(e->screenPos().toPoint() + m_dragOffset);
}

void TitleBar::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton)
        m_dragging = false;
}

void TitleBar::focusOutEvent(QFocusEvent* e)
{
    // Ends the drag even if no release arrives, so that later moves leave the window in place.
    m_dragging = false;
    QWidget::focusOutEvent(e);
}

void TitleBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor("#ededef"));
    if (m_radius <= 0) {
        painter.drawRect(rect());
        return;
    }
    if (m_path.isEmpty())
        updateRoundPath();
    painter.drawPath(m_path);
}

void TitleBar::resizeEvent(QResizeEvent* e)
{
    // The path holds absolute coordinates and would keep the old width without this.
    updateRoundPath();
    QWidget::resizeEvent(e);
}

void TitleBar::updateRoundPath()
{
    const qreal w = width();
    const qreal h = height();
    const qreal r = m_radius;
    QPainterPath path;
    path.moveTo(r, 0);
    path.lineTo(w - r, 0);
    // Qt counts angles counter-clockwise from three o'clock, so 90 with a sweep of -90 runs
    // clockwise from the top to the right side. With a width of 200 and radius 5 it goes from
    // (195, 0) to (200, 5). The lower corners stay square, where the bar meets the content.
    path.arcTo(QRectF(w - 2 * r, 0, 2 * r, 2 * r), 90, -90);
    path.lineTo(w, h);
    path.lineTo(0, h);
    path.lineTo(0, 2 * r);
    path.arcTo(QRectF(0, 0, 2 * r, 2 * r), 180, -90);
    m_path = path;
}
