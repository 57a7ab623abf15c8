/*
 * Lets the user choose a USB or network printer, asks ComMgr to connect and waits in a nested
 * event loop until connectDone brings the outcome. The mode list is rebuilt for each machine, and
 * the data of its current row decides whether the USB list or the address field shows. exec
 * restores the last choice from ConfigMgr, and onConnect stores the new one before the outcome is
 * known. Rows of the USB list and entries of m_usbDevs share one order, so they must be refilled
 * together.
 */
#include "print/ConnectDlg.h"

#include "back/ComMgr.h"
#include "back/ConfigMgr.h"
#include "back/DataMgr.h"
#include "back/Singleton.h"
#include "back/TextMgr.h"
#include "back/UiStateMgr.h"
#include "back/Utils.h"
#include "kit/MsgDlg.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLayout>

#include <algorithm>
#include <cstring>

namespace {

// These values are both the row data of the mode list and what the settings store. Wi-Fi and
// Ethernet rows share 1, so a lookup by data finds the first of them.
enum ConnectMode : int {
    ModeUsb = 0,
    ModeNetwork = 1,
};

QString productText(const com::usb_dev& dev)
{
    // The length is bounded by the array, so a name that fills it without a terminating zero is
    // not read past its end.
    return QString::fromLatin1(dev.product, int(strnlen(dev.product, sizeof dev.product)));
}

} // namespace

ConnectDlg::ConnectDlg(QWidget* parent)
    : QDialog(parent, Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint)
{
    // Runs while the mode list is still empty; onMachineIdChanged below fills it.
    translate();
    setupLayout();
    connectEvent();
    const UiStateMgr& ui = *Singleton<UiStateMgr>::instance();
    onFontSizeChanged(ui.fontSize());
    onMachineIdChanged(ui.machineId());
}

void ConnectDlg::setupLayout()
{
    auto* typeRow = new QHBoxLayout;
    typeRow->addWidget(&m_typeLabel);
    typeRow->addWidget(&m_modeBox);
    typeRow->addWidget(&m_connectBtn);
    auto* printerRow = new QHBoxLayout;
    printerRow->addWidget(&m_printerLabel);
    printerRow->addWidget(&m_usbBox);
    printerRow->addWidget(&m_rescanBtn);
    printerRow->addWidget(&m_ipEdit);
    m_usbBox.setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_ipEdit.hide();
    QBoxLayout* frame = Utils::makeFrame(this, QBoxLayout::TopToBottom);
    frame->addLayout(typeRow);
    frame->addLayout(printerRow);
}

void ConnectDlg::connectEvent()
{
    connect(&m_rescanBtn, &QPushButton::clicked, this, &ConnectDlg::onScanUsb);
    connect(&m_modeBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &ConnectDlg::onModeChanged);
    connect(&m_connectBtn, &QPushButton::clicked, this, &ConnectDlg::onConnect);
    connect(Singleton<ComMgr>::instance(), &ComMgr::connectDone, this, &ConnectDlg::onConnectDone);
    UiStateMgr* ui = Singleton<UiStateMgr>::instance();
    connect(ui, &UiStateMgr::fontSizeChanged, this, [this](int size, QObject*) { onFontSizeChanged(size); });
    connect(ui, &UiStateMgr::machineIdChanged, this, [this](int id, int, QObject*) { onMachineIdChanged(id); });
}

void ConnectDlg::translate()
{
    setWindowTitle(ts(8));
    m_typeLabel.setText(TextMgr::get_append_colon(142));
    m_connectBtn.setText(ts(90));
    m_rescanBtn.setText(ts(92));
    m_printerLabel.setText(TextMgr::get_append_colon(isNetwork() ? 144 : 143));
    // Ethernet is added after the other modes, so its row is the last; the count guards the call
    // made before the list is filled.
    if (Singleton<UiStateMgr>::instance()->machine()->hasEthernet && m_modeBox.count() > 0)
        m_modeBox.setItemText(m_modeBox.count() - 1, ts(145));
}

void ConnectDlg::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::LanguageChange) {
        translate();
        Utils::needAdjustSize(this); // the labels' common width follows the new texts
    }
    QDialog::changeEvent(e);
}

// An empty list yields an invalid variant, which converts to 0 and so counts as USB.
bool ConnectDlg::isNetwork() const { return m_modeBox.currentData().toInt() != ModeUsb; }

void ConnectDlg::onMachineIdChanged(int id)
{
    const DatMachine& machine = DataMgr::machine(id);
    const QVariant last = m_modeBox.currentData();
    {
        // Clearing and refilling would signal index changes for half-built lists; blocked, the
        // widgets are switched at most once, below.
        const QSignalBlocker block(m_modeBox);
        m_modeBox.clear();
        if (machine.hasUsb)
            m_modeBox.addItem(QStringLiteral("USB"), int(ModeUsb));
        if (machine.hasWifi)
            m_modeBox.addItem(QStringLiteral("Wi-Fi"), int(ModeNetwork));
        if (machine.hasEthernet)
            m_modeBox.addItem(ts(145), int(ModeNetwork));
        // The mode is kept by value, not by row: Wi-Fi at row 1 behind USB is found again at row 0
        // on a machine without USB. With no match, the first row added stays current.
        const int again = last.isValid() ? m_modeBox.findData(last) : -1;
        if (again >= 0)
            m_modeBox.setCurrentIndex(again);
    }
    if (m_modeBox.currentData() != last)
        onModeChanged();
}

void ConnectDlg::onModeChanged()
{
    const bool network = isNetwork();
    m_printerLabel.setText(TextMgr::get_append_colon(network ? 144 : 143));
    m_usbBox.setVisible(!network);
    m_rescanBtn.setVisible(!network);
    m_ipEdit.setVisible(network);
    adjustSize();
}

void ConnectDlg::onFontSizeChanged(int size)
{
    const int width = size == 0 ? 320 : size == 1 ? 480 : 640;
    if (QLayoutItem* frame = layout()->itemAt(0))
        if (QWidget* w = frame->widget())
            w->setMinimumWidth(width);
    Utils::needAdjustSize(this);
}

void ConnectDlg::adjustSize()
{
    // The printer label's text changes with the mode, so the common label width is worked out anew
    // each time.
    Utils::alignWgts(&m_typeLabel, &m_printerLabel, nullptr);
    const int width = std::max(m_connectBtn.sizeHint().width(), m_rescanBtn.sizeHint().width());
    m_connectBtn.setFixedWidth(width);
    m_rescanBtn.setFixedWidth(width);
    if (QLayoutItem* frame = layout()->itemAt(0))
        if (QWidget* w = frame->widget())
            w->adjustSize();
    QDialog::adjustSize();
}

void ConnectDlg::onScanUsb()
{
    m_usbBox.clear();
    Singleton<ComMgr>::instance()->listDev(m_usbDevs);
    for (const com::usb_dev& dev : m_usbDevs)
        m_usbBox.addItem(productText(dev));
    adjustSize();
}

int ConnectDlg::exec()
{
    // The scan comes first because the stored printer name can only be found in a filled list.
    onScanUsb();
    const ConfigMgr& cfg = *Singleton<ConfigMgr>::instance();
    const int mode = m_modeBox.findData(cfg.connectMode);
    if (mode >= 0)
        m_modeBox.setCurrentIndex(mode);
    // Devices are remembered by product name; of two with the same name the first is selected.
    const int usb = m_usbBox.findText(cfg.connectUsb, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (usb >= 0)
        m_usbBox.setCurrentIndex(usb);
    m_ipEdit.setText(cfg.connectIpPort);
    adjustSize();
    return QDialog::exec();
}

void ConnectDlg::onConnect()
{
    ComMgr& com = *Singleton<ComMgr>::instance();
    ConfigMgr& cfg = *Singleton<ConfigMgr>::instance();
    bool asked = false;
    if (isNetwork()) {
        bool ok = false;
        const unsigned port = m_ipEdit.port().toUInt(&ok, 10);
        // A port that is no number or exceeds 65535 is passed as 0. Without the range check the
        // cast would turn 70000 into 4464.
        asked = com.connect(m_ipEdit.ip(), static_cast<unsigned short>(ok && port <= 0xFFFF ? port : 0));
        m_target = m_ipEdit.text();
        cfg.connectMode = ModeNetwork;
        cfg.connectIpPort = m_ipEdit.text();
        ConfigMgr::syncHistory();
    } else {
        const int i = m_usbBox.currentIndex();
        // An empty list has index -1; the warning then returns with the stored settings untouched.
        if (i < 0 || size_t(i) >= m_usbDevs.size()) {
            MsgDlg::warning(this, ts(24), ts(334));
            return;
        }
        asked = com.connect(m_usbDevs[size_t(i)]);
        m_target = m_usbBox.itemText(i);
        cfg.connectMode = ModeUsb;
        cfg.connectUsb = m_target;
        ConfigMgr::syncHistory();
    }
    // Holds onConnect here until onConnectDone quits the loop. User input is held back meanwhile,
    // so a second click cannot start another request. When no request was made, there is nothing
    // to wait for.
    if (asked)
        m_loop.exec(QEventLoop::ExcludeUserInputEvents);
}

void ConnectDlg::onConnectDone(bool ok)
{
    // Only the outcome of this dialog's own request.
    if (!m_loop.isRunning())
        return;
    // quit only marks the loop to end; the lines below still run inside it, before onConnect
    // resumes. Failure leaves the dialog open for another try.
    m_loop.quit();
    if (ok)
        accept();
    else
        MsgDlg::warning(this, ts(11), ts(317).arg(m_target));
}
