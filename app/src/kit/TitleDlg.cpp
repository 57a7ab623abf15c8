#include "kit/TitleDlg.h"

#include "back/Singleton.h"
#include "back/UiStateMgr.h"
#include "kit/WindowTranslucency.h"

#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QWheelEvent>

TitleDlg::TitleDlg(QWidget* parent, int radius, Qt::WindowFlags flags)
    : QDialog(parent, flags | Qt::FramelessWindowHint), m_radius(radius), m_titleBar(radius, this),
      m_mainLayout(new QVBoxLayout)
{
    installEventFilter(&m_titleBar);
    setTranslucentWindow(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(shadowWidth, shadowWidth, shadowWidth, shadowWidth);
    outer->setSpacing(0);
    outer->addWidget(&m_titleBar, 0, Qt::AlignTop);
    outer->addLayout(m_mainLayout);
}

void TitleDlg::setWindowFlags(Qt::WindowFlags flags)
{
    QDialog::setWindowFlags(flags | Qt::FramelessWindowHint);
    m_titleBar.updateWindowFlags();
}

void TitleDlg::setFixedSize(int w, int h)
{
    m_titleBar.setMinimumWidth(w);
    setMinimumWidth(w + 2 * shadowWidth);
    setFixedHeight(h + 2 * shadowWidth);
}

void TitleDlg::setTitleBarVisible(bool visible) { m_titleBar.setVisible(visible); }

void TitleDlg::updateFontSize() { m_titleBar.updateFontSize(Singleton<UiStateMgr>::instance()->fontSize()); }

void TitleDlg::showEvent(QShowEvent* e)
{
    updateFontSize();
    QDialog::showEvent(e);
}

void TitleDlg::mousePressEvent(QMouseEvent* e) { e->accept(); }

void TitleDlg::wheelEvent(QWheelEvent* e) { e->accept(); }

void TitleDlg::paintEvent(QPaintEvent*)
{
    const int s = shadowWidth;
    const int w = width();
    const int h = height();
    QPainter painter(this);
    // Opaque where nothing would blend the window in: the shadow and the
    // corners then lie over the window colour instead of showing black.
    if (!testAttribute(Qt::WA_TranslucentBackground))
        painter.fillRect(rect(), palette().color(QPalette::Window));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(QRect(s, s, w - 2 * s, h - 2 * s), m_radius, m_radius);

    // The shadow: one outline per pixel of the margin, fading outward. The
    // outlines are drawn half a pixel out, so that each one fills exactly
    // the one ring of pixels around the previous one instead of smearing
    // over two.
    painter.setBrush(Qt::NoBrush);
    for (int i = 0; i < s; ++i) {
        painter.setPen(QColor(0, 0, 0, 20 - 4 * i));
        const int d = s - i;
        painter.drawRoundedRect(QRectF(d - 0.5, d - 0.5, w - 2 * d + 1, h - 2 * d + 1), m_radius, m_radius);
    }
}

void TitleDlg::resizeEvent(QResizeEvent* e) { QDialog::resizeEvent(e); }
