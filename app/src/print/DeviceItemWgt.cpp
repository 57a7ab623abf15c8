/*
 * Shows one connection's cached data as a row and turns button clicks into printer commands.
 * MultiComMgr signals with a connection id reach every row, and the slots for them drop ids other
 * than the row's own before they read the cache and update the labels. onPrintCtrl changes nothing
 * on the row itself: the buttons switch when a new status comes in. The constructor lays out the
 * widgets, fills them from the cache and then scales them, as scaling needs the icon that filling
 * loads. The delegate adds the mouse-over state at painting time.
 */
#include "print/DeviceItemWgt.h"

#include "back/ComCmd.h"
#include "back/MainWndPtr.h"
#include "back/MultiComMgr.h"
#include "back/Singleton.h"
#include "back/TextMgr.h"
#include "back/UiStateMgr.h"
#include "back/Utils.h"
#include "kit/MsgDlg.h"
#include "print/PrinterStatusText.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <cmath>
#include <cstdio>

namespace {

MultiComMgr& coms() { return *Singleton<MultiComMgr>::instance(); }

// For "pause" the pictures are :/printer-pause, :/printer-pausePress and :/printer-pauseHover. The
// size of 24 by 25 is the one updateFontSize scales.
ImgPushBtn* printButton(const QString& name)
{
    const QString base = ":/printer-" + name;
    return new ImgPushBtn(24, 25, base, base + "Press", base + "Hover", QString());
}

} // namespace

DeviceItemWgt::DeviceItemWgt(int connectionId, QWidget* parent)
    : QWidget(parent), m_pause(printButton("pause")), m_abort(printButton("abort")),
      m_continue(printButton("continue")), m_id(connectionId)
{
    setupLayout();
    // Passes the checkbox's change on as the row's own signal, whether it came from a click or
    // from setSelected.
    connect(&m_select, &QCheckBox::stateChanged, this, &DeviceItemWgt::selectionStatusChanged);
    MultiComMgr* m = &coms();
    connect(m, &MultiComMgr::datInfoUpdated, this, &DeviceItemWgt::onDatInfoUpdated);
    connect(m, &MultiComMgr::datPrintInfoUpdated, this, &DeviceItemWgt::onDatPrintInfoUpdated);
    connect(m, &MultiComMgr::datStatusUpdated, this, &DeviceItemWgt::onDatTaskStatusChanged);
    for (ImgPushBtn* b : {m_pause, m_abort, m_continue})
        connect(b, &ImgPushBtn::clicked, this, &DeviceItemWgt::onPrintCtrl);
    initWidget();
    // Needed even after initWidget, which returns early when there is no connection info: this
    // still hides the progress and the buttons of a row without a print.
    onDatTaskStatusChanged(m_id);
    updateFontSize(Singleton<UiStateMgr>::instance()->fontSize());
    updateStyleSheet();
}

void DeviceItemWgt::setupLayout()
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 0, 16, 0);
    row->setSpacing(20);
    for (QWidget* w : {static_cast<QWidget*>(&m_select), static_cast<QWidget*>(&m_icon),
                       static_cast<QWidget*>(&m_name), static_cast<QWidget*>(&m_address),
                       static_cast<QWidget*>(&m_file)})
        row->addWidget(w);

    auto* progress = new QVBoxLayout;
    progress->setContentsMargins(0, 2, 0, 2);
    progress->setSpacing(6);
    progress->addStretch();
    progress->addWidget(&m_progress);
    auto* statusLine = new QHBoxLayout;
    statusLine->setSpacing(8);
    statusLine->addWidget(&m_status);
    statusLine->addStretch();
    statusLine->addWidget(&m_percent);
    progress->addLayout(statusLine);
    progress->addStretch();
    row->addLayout(progress);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    for (ImgPushBtn* b : {m_continue, m_pause, m_abort})
        buttons->addWidget(b);
    row->addLayout(buttons);
}

QString DeviceItemWgt::progressBarStyleSheet()
{
    return "QProgressBar { background-color: #eeeeee; border: none; border-radius: 3px; text-align: center; }"
           "QProgressBar::chunk { background-color: #2ec377; border-radius: 3px; }";
}

void DeviceItemWgt::initWidget()
{
    m_progress.setTextVisible(false);
    m_progress.setRange(0, 100);
    m_progress.setStyleSheet(progressBarStyleSheet());
    for (QLabel* l : {&m_name, &m_address, &m_file, &m_status})
        l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    ComConnectionInfo info;
    if (!coms().getConnectionInfo(m_id, info))
        return;
    const ComInfo& rec = coms().dat(m_id).info;
    m_iconPixmap = QPixmap(Utils::machineIcon(DMachineId(rec.machineId)));
    m_icon.setPixmap(m_iconPixmap);
    // Lets the picture follow the label when updateFontSize resizes it.
    m_icon.setScaledContents(true);
    m_icon.setFixedSize(m_iconPixmap.size());
    m_name.setText(rec.machineName);
    if (!info.isUsb)
        m_address.setText(QString("%1:%2").arg(info.ip).arg(info.port));
    onDatInfoUpdated(m_id);
    onDatPrintInfoUpdated(m_id);
    onDatTaskStatusChanged(m_id);
}

bool DeviceItemWgt::isSelected() const { return m_select.isChecked(); }

void DeviceItemWgt::setSelected(bool selected) { m_select.setChecked(selected); }

QString DeviceItemWgt::deviceName() const { return m_name.text(); }

void DeviceItemWgt::setDeviceName(const QString& name) { m_name.setText(name); }

void DeviceItemWgt::setWidth(int width) { setMaximumWidth(width); }

void DeviceItemWgt::setHoverd(bool hovered)
{
    m_hovered = hovered;
    updateStyleSheet();
}

// The colour reaches the labels inside the row as well, since child widgets inherit a style sheet.
void DeviceItemWgt::updateStyleSheet() { setStyleSheet(m_hovered ? "color: white;" : "color: black;"); }

void DeviceItemWgt::updateFontSize(int size)
{
    // At a factor of 1.5 the bar is 9 high, the row 75 and a button 36 by 37, as 37.5 is cut; the
    // icon's size is rounded instead.
    const float s = Utils::fontScaleFactor(size);
    m_progress.setFixedHeight(int(6 * s));
    setFixedHeight(int(50 * s));
    if (!m_iconPixmap.isNull())
        m_icon.setFixedSize(int(std::lround(m_iconPixmap.width() * s)), int(std::lround(m_iconPixmap.height() * s)));
    for (ImgPushBtn* b : {m_pause, m_abort, m_continue})
        b->setFixedSize(int(24 * s), int(25 * s));
}

void DeviceItemWgt::onDatInfoUpdated(int id)
{
    if (id != m_id)
        return;
    // The middle is cut so that the start and end of a long name stay readable. deviceName()
    // returns this shown text, not the full name.
    m_name.setText(m_name.fontMetrics().elidedText(coms().dat(m_id).info.machineName, Qt::ElideMiddle, m_name.width()));
}

void DeviceItemWgt::onDatPrintInfoUpdated(int id)
{
    if (id != m_id)
        return;
    const int percent = coms().dat(m_id).printInfo.percent;
    m_progress.setValue(percent);
    m_percent.setText(QString("%1%").arg(percent));
}

void DeviceItemWgt::onDatTaskStatusChanged(int id)
{
    if (id != m_id)
        return;
    const ComStatus& status = coms().dat(m_id).status;
    const bool printing = status.type == StatusPaused || status.type == StatusPrinting;
    m_progress.setVisible(printing);
    m_percent.setVisible(printing);
    if (printing) {
        m_file.setText(m_file.fontMetrics().elidedText(status.currentFile, Qt::ElideRight, m_file.width()));
        m_abort->setVisible(true);
        // Pause and continue exclude each other, while abort shows for both states.
        m_pause->setVisible(status.type != StatusPaused);
        m_continue->setVisible(status.type == StatusPaused);
    } else {
        m_file.setText("-");
        for (ImgPushBtn* b : {m_pause, m_abort, m_continue})
            b->setVisible(false);
    }
    updatePrinterStatus();
}

void DeviceItemWgt::updatePrinterStatus()
{
    m_status.setText(printerStatusText(coms().dat(m_id).status.type, UnknownStatus::Busy) + "...");
}

void DeviceItemWgt::onPrintCtrl()
{
    // One slot serves all three buttons, told apart by sender(); outside a signal that is null,
    // matches none and nothing is sent.
    QObject* from = sender();
    if (from == m_pause) {
        coms().putCmd(m_id, new ComPausePrint);
    } else if (from == m_continue) {
        coms().putCmd(m_id, new ComContinuePrint);
    } else if (from == m_abort) {
        // Only abort asks first; an answer other than 0 sends nothing.
        if (MsgDlg::question(MainWndPtr::s_ptr, ts(17), ts(303)) == 0)
            coms().putCmd(m_id, new ComAbortPrint);
    }
}

// The status is the row's only text that depends on the language.
void DeviceItemWgt::translate() { updatePrinterStatus(); }

void DeviceItemWgt::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::LanguageChange)
        updatePrinterStatus();
    QWidget::changeEvent(e);
}

void DeviceItemWgt::updateWidgetSize(int width)
{
    // A row 800 wide gives the name at least 120 and the file 98, cut from 98.4. The address is
    // measured in its own font, for a full dotted address with a four-digit port.
    m_name.setMinimumWidth(int(0.15 * width));
    m_address.setMinimumWidth(QFontMetrics(m_address.font()).boundingRect("000.000.000.000:0000").width());
    m_file.setMinimumWidth(int(0.123 * width));
}

void DeviceItemWgt::resizeEvent(QResizeEvent* e)
{
    updateWidgetSize(e->size().width());
    QWidget::resizeEvent(e);
    std::printf("deviceitem width: %d\n", e->size().width());
}

void DeviceItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const
{
    // The row widget has its own text colour, which the list's hover style for items does not
    // reach, so the state is handed over here. An item without a row widget yields null and is
    // skipped.
    if (auto* row = qobject_cast<DeviceItemWgt*>(m_list->itemWidget(m_list->item(index.row()))))
        row->setHoverd(option.state.testFlag(QStyle::State_MouseOver));
    QStyledItemDelegate::paint(painter, option, index);
}
