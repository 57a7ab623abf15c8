/*
 * Shows one printer's state in a panel and turns clicks on its three buttons into commands for
 * that printer. The update signals serve only as a cue: the slots read the status or the percent
 * from the ComDatMgr record at that moment. The status type decides which rows and buttons are
 * visible, while the percent text is set on its own, even when its row is hidden. A status update
 * refits the panel at once; changes of language or font size queue the fit.
 */
#include "print/MStatusDlg.h"

#include "back/ComCmd.h"
#include "back/ComDatMgr.h"
#include "back/ComMgr.h"
#include "back/MainWndPtr.h"
#include "back/Singleton.h"
#include "back/TextMgr.h"
#include "back/UiStateMgr.h"
#include "back/Utils.h"
#include "kit/MsgDlg.h"

#include <QEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace {

ComMgr& single() { return *Singleton<ComMgr>::instance(); }
ComDatMgr& dat() { return *Singleton<ComDatMgr>::instance(); }

} // namespace

MStatusDlg::MStatusDlg()
    : OverlayWgt(nullptr, QColor(0, 101, 186, 102), 4),
      m_pause(16, 16, ":/status-pause", ":/status-pausePress", ":/status-pauseHover", QString()),
      m_continue(16, 16, ":/status-continue", ":/status-continuePress", ":/status-continueHover", QString()),
      m_abort(16, 16, ":/status-abort", ":/status-abortPress", ":/status-abortHover", QString())
{
    // This already queues a fit before the layout exists. That works because the queued call runs
    // from the event loop, after the constructor has finished.
    translate();
    setupLayout();
    connect(&dat(), &ComDatMgr::printInfoUpdated, this, &MStatusDlg::onPrintInfoUpdated);
    connect(&dat(), &ComDatMgr::statusUpdated, this, &MStatusDlg::onStatusUpdated);
    connect(Singleton<UiStateMgr>::instance(), &UiStateMgr::fontSizeChanged, this,
            [this](int size) { onFontSizeChanged(size); });
    for (ImgPushBtn* b : {&m_pause, &m_continue, &m_abort})
        connect(b, &QAbstractButton::clicked, this, &MStatusDlg::onCtrlPrint);
    // Begins with the ready state whatever the record holds, so the progress row and the buttons
    // are hidden until a status update arrives.
    showStatus(StatusReady, statusText(StatusReady));
    onFontSizeChanged(Singleton<UiStateMgr>::instance()->fontSize());
    hide();
}

// Types without a case of their own get text 115, the one translate() also uses for homing.
QString MStatusDlg::statusText(int type)
{
    switch (type) {
    case StatusReady:
        return ts(114);
    case StatusError:
        return ts(116);
    case StatusHoming:
        return ts(120);
    case StatusPaused:
        return ts(119);
    case StatusWaiting:
        return ts(117);
    case StatusPrinting:
        return ts(118);
    default:
        return ts(115);
    }
}

void MStatusDlg::setupLayout()
{
    auto* box = new QVBoxLayout(this);
    box->addLayout(Utils::newWgtsLayout(&m_statusCap, &m_status, QBoxLayout::LeftToRight));
    box->addLayout(Utils::newWgtsLayout(&m_progressCap, &m_progress, QBoxLayout::LeftToRight));
    auto* controls = new QHBoxLayout;
    controls->setContentsMargins(0, 0, 0, 0);
    controls->addWidget(&m_controlsCap);
    controls->addWidget(&m_pause);
    controls->addWidget(&m_continue);
    controls->addWidget(&m_abort);
    controls->addStretch();
    box->addLayout(controls);
}

void MStatusDlg::translate()
{
    m_statusCap.setText(TextMgr::get_append_colon(113));
    m_progressCap.setText(TextMgr::get_append_colon(121));
    m_controlsCap.setText(TextMgr::get_append_colon(122));
    m_pause.setToolTip(ts(123));
    m_continue.setToolTip(ts(124));
    m_abort.setToolTip(ts(125));
    if (single().isConnect()) {
        const int type = dat().status.type;
        // Homing reads "Busy" until the next record says more.
        m_status.setText(type == StatusHoming ? ts(115) : statusText(type));
    }
    queueAdjustSize();
}

// Paused, waiting and printing count as a running job and show the progress, the controls caption
// and abort. Pause and continue exclude each other: a paused job offers continue, a waiting or
// printing one offers pause.
void MStatusDlg::showStatus(int type, const QString& text)
{
    m_status.setText(text);
    const bool running = type == StatusPaused || type == StatusWaiting || type == StatusPrinting;
    for (QWidget* w : {static_cast<QWidget*>(&m_progressCap), static_cast<QWidget*>(&m_progress),
                       static_cast<QWidget*>(&m_controlsCap)})
        w->setVisible(running);
    m_pause.setVisible(type == StatusWaiting || type == StatusPrinting);
    m_continue.setVisible(type == StatusPaused);
    m_abort.setVisible(running);
}

void MStatusDlg::onStatusUpdated()
{
    const int type = dat().status.type;
    showStatus(type, statusText(type));
    // Hidden rows drop out of the layout's size hint, so the panel must be fitted after the rows
    // change.
    adjustSize();
}

void MStatusDlg::onPrintInfoUpdated() { m_progress.setText(QString("%1%").arg(dat().printInfo.percent)); }

void MStatusDlg::onCtrlPrint()
{
    // The button is told by sender(), so a direct call, which has no sender, does nothing. Abort
    // alone asks first, and 0 is the answer that lets it go on.
    QObject* from = sender();
    if (from == &m_pause) {
        single().putCmd(new ComPausePrint, 3, false);
    } else if (from == &m_continue) {
        single().putCmd(new ComContinuePrint, 3, false);
    } else if (from == &m_abort) {
        if (MsgDlg::question(MainWndPtr::s_ptr, ts(17), ts(303)) == 0)
            single().putCmd(new ComAbortPrint, 3, false);
    }
}

void MStatusDlg::onFontSizeChanged(int size)
{
    // Size 0 gives 16 pixels, 1 gives 24 and anything else 32.
    const int side = size == 0 ? 16 : size == 1 ? 24 : 32;
    for (ImgPushBtn* b : {&m_pause, &m_continue, &m_abort})
        b->setFixedSize(side, side);
    queueAdjustSize();
}

// Hides QWidget::adjustSize(), which is not virtual: a call through a QWidget pointer does not
// align the captions. They come first because their widths enter the size hint.
void MStatusDlg::adjustSize()
{
    Utils::alignWgts(QVector<QLabel*>{&m_statusCap, &m_progressCap, &m_controlsCap});
    resize(sizeHint());
}

// The zero timer lets pending text and size changes settle first, and is dropped if the panel dies
// before it fires.
void MStatusDlg::queueAdjustSize() { QTimer::singleShot(0, this, &MStatusDlg::adjustSize); }

void MStatusDlg::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::LanguageChange)
        translate();
    OverlayWgt::changeEvent(e);
}
