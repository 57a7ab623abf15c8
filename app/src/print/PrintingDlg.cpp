/*
 * Lets the user find and connect printers, see the figures of the current job, and preview, save
 * or send it; a second tab acts on the connected devices. If a slice must run first, the wish is
 * parked in m_pendingAction and carried out by onSliceFinished. Connection attempts are waited for
 * in a nested event loop that onConnectFinished ends. Rows are found by connection id through
 * m_machineRows and m_deviceRows, whose entries must go when the connection does. Row indexes
 * count the USB devices first and the entries of m_netDevs after them, with m_rowUsbCount as the
 * border.
 */
#include "print/PrintingDlg.h"

#include "back/ComCmd.h"
#include "back/ComRet.h"
#include "back/ComUtils.h"
#include "back/ConfigMgr.h"
#include "back/DataMgr.h"
#include "back/GraphMgr.h"
#include "back/MainWndPtr.h"
#include "back/MultiComMgr.h"
#include "back/MultiSendMgr.h"
#include "back/Singleton.h"
#include "back/TaskMgr.h"
#include "back/TaskSlice.h"
#include "back/TextMgr.h"
#include "back/UiStateMgr.h"
#include "back/Utils.h"
#include "flows/SliceDlgAid.h"
#include "kit/MsgDlg.h"
#include "print/ConnectResDlg.h"
#include "print/PrintDlgMgr.h"
#include "print/RenameDlg.h"

#include "com/com_errno.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QKeyEvent>
#include <QFileInfo>
#include <QVector3D>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace {

MultiComMgr& coms() { return *Singleton<MultiComMgr>::instance(); }
UiStateMgr& ui() { return *Singleton<UiStateMgr>::instance(); }

// The length is bounded by the array, because a field filled to its last byte has no terminator.
QString netIp(const com::wifi_dev& dev) { return QString::fromLatin1(dev.ip, int(strnlen(dev.ip, sizeof dev.ip))); }

QString netName(const com::wifi_dev& dev)
{
    return QString::fromUtf8(dev.name, int(strnlen(dev.name, sizeof dev.name)));
}

QString usbName(const com::usb_dev& dev)
{
    return QString::fromLatin1(dev.product, int(strnlen(dev.product, sizeof dev.product)));
}

// At most size - 1 bytes, cut before a partial UTF-8 sequence.
void copyUtf8(char* out, size_t size, const QString& text)
{
    QByteArray bytes = text.toUtf8();
    int n = std::min(bytes.size(), int(size) - 1);
    // The byte at n is the first one dropped; while it is a continuation byte the cut would split
    // a character, so it moves back. For "aé€" (6 bytes) and size 5, n starts at 4 inside the euro
    // sign and stops at 3, leaving "aé".
    while (n > 0 && n < bytes.size() && (uchar(bytes[n]) & 0xC0) == 0x80)
        --n;
    // Zeroing the whole field first supplies the terminator and leaves no old bytes behind the
    // text.
    std::memset(out, 0, size);
    std::memcpy(out, bytes.constData(), size_t(n));
}

// The USB product number of a reported model; 0 (the default icon) for a
// model the table lacks.
int productOf(int machineId)
{
    try {
        return DataMgr::machine(machineId).pid;
    } catch (const std::exception&) {
        return 0;
    }
}

// A plain white area; the page's layout adopts it.
QWidget* whitePanel()
{
    auto* panel = new QWidget;
    panel->setAutoFillBackground(true);
    QPalette white = panel->palette();
    white.setColor(QPalette::Window, Qt::white);
    panel->setPalette(white);
    return panel;
}

// The dialog's own notices; lupdate finds them here.
const char* const kSentTo = QT_TRANSLATE_NOOP("print", "%1 sent to %2");
const char* const kPrinting = QT_TRANSLATE_NOOP("print", "%1 is printing %2");
const char* const kSavedAs = QT_TRANSLATE_NOOP("print", "Print task saved as %1");
const char* const kStoredNotStarted =
    QT_TRANSLATE_NOOP("print", "%1 is on %2 under its name, but %2 did not start printing it.");

// The constants above are only marked for translation; the lookup happens here at each call, so a
// notice follows the current language. The context must stay "print", as in the marks.
QString printText(const char* text) { return QCoreApplication::translate("print", text); }

// A paused job counts as printing, so it can still be aborted from the device tab.
bool isPrinting(int id)
{
    const int type = coms().dat(id).status.type;
    return type == StatusPaused || type == StatusPrinting;
}

} // namespace

// Runs in the worker thread and fills both lists. scanAndConnect reads them only after the
// finished signal, so they need no lock.
void ComScanThd::run()
{
    ComUtils& utils = *Singleton<ComUtils>::instance();
    utils.listDev(usbDevs);
    utils.listDev(netDevs);
}

PrintingDlg::PrintingDlg(QWidget* parent)
    : TitleDlg(parent, 5, Qt::WindowCloseButtonHint),
      m_scanBtn(26, 28, ":/refresh", ":/refreshPress", ":/refreshHover", ":/refreshDisable"),
      m_connectTypeBox("#cccccc", "#00a3ec"), m_ipEdit("0.0.0.0", "0"), m_machineList(QString(), 6),
      m_fileTypeBox("#cccccc", "#00a3ec")
{
    setupLayout();
    connectEvent();
    initWidget();
    translate();
    updateFontSize();
    m_machineList.setItemDelegate(new MachineItemDelegate(&m_machineList));
    m_deviceList.setItemDelegate(new DeviceItemDelegate(&m_deviceList));
}

PrintingDlg::~PrintingDlg()
{
    // Takes the pages out of the tab widget without deleting them; they are members of the dialog,
    // not heap objects.
    m_tabs.clear();
    if (m_scanThd.isRunning()) {
        m_scanThd.quit();
        // run() has no event loop for quit() to end, so it is this wait that holds until the
        // listing is over. Destroying a QThread that still runs would abort the program.
        m_scanThd.wait();
    }
    m_connectLoop.exit(0);
}

void PrintingDlg::setupLayout()
{
    setupPrintLayout();
    setupDeviceLayout();
    mainLayout()->setContentsMargins(0, 0, 0, 0);
    mainLayout()->addWidget(&m_tabs);
    m_tabs.addTab(&m_printPage, QString());
    m_tabs.addTab(&m_devicePage, QString());
}

void PrintingDlg::setupPrintLayout()
{
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(16);
    auto* scanRow = new QHBoxLayout;
    scanRow->setSpacing(10);
    scanRow->addStretch();
    scanRow->addWidget(&m_scanBtn);
    scanRow->addWidget(&m_connectBtn);
    grid->addWidget(&m_printerLabel, 0, 0);
    grid->addLayout(scanRow, 0, 1);
    grid->addWidget(&m_connectLabel, 1, 0);
    grid->addWidget(&m_connectTypeBox, 1, 1);
    grid->addWidget(&m_ipLabel, 2, 0);
    grid->addWidget(&m_ipEdit, 2, 1);
    auto* left = new QVBoxLayout;
    left->setContentsMargins(0, 0, 0, 0);
    left->setSpacing(8);
    left->addLayout(grid);
    left->addWidget(&m_machineList);
    left->addStretch();

    auto* nameRow = new QHBoxLayout;
    nameRow->setSpacing(10);
    nameRow->addWidget(&m_taskNameEdit);
    nameRow->addStretch();
    nameRow->addWidget(&m_fileTypeBox);
    auto* task = new QVBoxLayout;
    task->setSpacing(16);
    task->addWidget(&m_taskLabel);
    task->addLayout(nameRow);
    auto* values = new QGridLayout;
    values->setContentsMargins(0, 0, 0, 0);
    values->setHorizontalSpacing(16);
    values->setVerticalSpacing(0);
    for (int i = 0; i < 4; ++i) {
        values->addWidget(&m_titles[i], i + 1, 0);
        values->addWidget(&m_values[i], i + 1, 1);
    }
    auto* right = new QVBoxLayout;
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(8);
    right->addLayout(task);
    right->addLayout(values);
    right->addStretch();

    QWidget* panel = whitePanel();
    auto* columns = new QHBoxLayout(panel);
    columns->setContentsMargins(20, 16, 20, 16);
    columns->setSpacing(20);
    columns->addLayout(left);
    auto* line = new QFrame;
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Raised);
    line->setFixedWidth(1);
    line->setStyleSheet("QFrame{border: 0px;background: #cccccc;}");
    columns->addWidget(line);
    columns->addLayout(right);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(20, 16, 20, 16);
    buttons->setSpacing(16);
    buttons->addWidget(&m_previewBtn);
    // What the last action did; it takes the room between the buttons and
    // never widens the dialog.
    buttons->addWidget(&m_notice, 1);
    buttons->addWidget(&m_saveBtn);
    buttons->addWidget(&m_sendBtn);
    buttons->addWidget(&m_sendPrintBtn);

    auto* page = new QVBoxLayout(&m_printPage);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    page->addWidget(panel);
    page->addLayout(buttons);
}

void PrintingDlg::setupDeviceLayout()
{
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(20, 16, 20, 16);
    bar->setSpacing(16);
    bar->addWidget(&m_selectAll);
    bar->addStretch();
    bar->addWidget(&m_abortBtn);
    bar->addWidget(&m_disconnectBtn);
    QWidget* panel = whitePanel();
    auto* listBox = new QVBoxLayout(panel);
    listBox->setContentsMargins(0, 0, 0, 0);
    listBox->addWidget(&m_deviceList);
    auto* stack = new QVBoxLayout(&m_devicePanel);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    stack->addWidget(panel);
    stack->addLayout(bar);
    auto* page = new QVBoxLayout(&m_devicePage);
    page->addWidget(&m_devicePanel);
    page->addWidget(&m_noDevice, 0, Qt::AlignCenter);
}

void PrintingDlg::connectEvent()
{
    // The handler gets the mode from the entry's data, not its position, and true as the mark that
    // the change came from the box, which lets it start a scan.
    connect(&m_connectTypeBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this](int i) { onConnectModeChanged(m_connectTypeBox.itemData(i).toInt(), true); });
    connect(&m_scanBtn, &ImgPushBtn::clicked, this, &PrintingDlg::onScan);
    connect(&m_connectBtn, &QPushButton::clicked, this, &PrintingDlg::onConnect);
    connect(&m_machineList, &QListWidget::currentItemChanged, this, &PrintingDlg::onMachineCurrentItemChanged);
    connect(&m_tabs, &QTabWidget::currentChanged, this, &PrintingDlg::onTabChanged);
    connect(Singleton<GraphMgr>::instance(), &GraphMgr::modelCntChanged, this, &PrintingDlg::updateWidgetStatus);
    MultiComMgr* m = &coms();
    connect(m, &MultiComMgr::connectFinished, this, &PrintingDlg::onConnectFinished);
    connect(m, &MultiComMgr::connectStateChanged, this, &PrintingDlg::onConnectStateChanged);
    connect(m, &MultiComMgr::datTaskStatusChanged, this, [this] {
        onSelectionStatusChanged();
        // A printer that becomes ready again (after an upload, a print) takes
        // a job: the print tab's buttons follow its state.
        updateWidgetStatus();
    });
    connect(&m_previewBtn, &QPushButton::clicked, this, &PrintingDlg::onPreview);
    connect(&m_saveBtn, &QPushButton::clicked, this, &PrintingDlg::onSave);
    connect(&m_sendBtn, &QPushButton::clicked, this, [this] { send(ActionSend); });
    connect(&m_sendPrintBtn, &QPushButton::clicked, this, [this] { send(ActionSendAndPrint); });
    connect(Singleton<SliceDlgAid>::instance(), &SliceDlgAid::sliceProcFinished, this, &PrintingDlg::onSliceFinished);
    connect(Singleton<TaskMgr>::instance(), &TaskMgr::taskStarted, this, &PrintingDlg::onTaskStarted);
    connect(Singleton<TaskMgr>::instance(), &TaskMgr::taskStoped, this, &PrintingDlg::onTaskStoped);
    connect(Singleton<MultiSendMgr>::instance(), &MultiSendMgr::sendMultiGcodeStart, this, &PrintingDlg::onSendStart);
    connect(Singleton<MultiSendMgr>::instance(), &MultiSendMgr::sendMultiGcodeDone, this, &PrintingDlg::onSendDone);
    connect(&ui(), &UiStateMgr::fontSizeChanged, this, &PrintingDlg::updateFontSize);
    connect(&m_selectAll, &QCheckBox::toggled, this, &PrintingDlg::onSelectAllToggled);
    connect(&m_abortBtn, &QPushButton::clicked, this, &PrintingDlg::onAbortPrint);
    connect(&m_disconnectBtn, &QPushButton::clicked, this, &PrintingDlg::onDisconnect);
    // A right click on the device list asks for a rename; the custom policy is what makes the list
    // emit the request.
    m_deviceList.setContextMenuPolicy(Qt::CustomContextMenu);
    connect(&m_deviceList, &QListWidget::customContextMenuRequested, this, &PrintingDlg::renameCurrentDevice);
}

void PrintingDlg::initWidget()
{
    for (QLabel* l : {&m_printerLabel, &m_connectLabel, &m_ipLabel, &m_taskLabel, &m_titles[0], &m_titles[1],
                      &m_titles[2], &m_titles[3]})
        l->setStyleSheet("QLabel {font-weight: bold;}");
    m_machineList.setStyleSheet(
        "QListWidget { border: none; border-radius: 6px; background-color: #f6f6f6; outline: none; }"
        "QListWidget::item { color: black; background-color: #f6f6f6; }"
        "QListWidget::item:hover, QListWidget::item:selected { color: white; background-color: #00a3ec; }");
    m_machineList.setFocusPolicy(Qt::NoFocus);
    m_connectTypeBox.setCurrentIndex(0);
    m_taskNameEdit.setMaxLength(128);
    m_deviceList.setStyleSheet(
        "QListWidget { border: none; border-radius: 6px; background-color: white; outline: none; }"
        "QListWidget::item { color: black; background-color: white; }"
        "QListWidget::item:hover { color: white; background-color: #00a3ec; }"
        "QListWidget::item:selected { color: black; background-color: white; }");
    // Devices are chosen by the state kept in their row widgets, which selectedConnections asks
    // for, not by the list's own selection.
    m_deviceList.setSelectionMode(QAbstractItemView::NoSelection);
    m_noDevice.setAlignment(Qt::AlignCenter);
    // The entry's data, without star and dot, is what taskName appends as the suffix.
    m_fileTypeBox.addItem("*.svgx", "svgx");
    // The notice contains file and printer names, which must appear literally even if they look
    // like markup.
    m_notice.setTextFormat(Qt::PlainText);
    m_notice.setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_notice.setStyleSheet("QLabel { color: #0065ba; }");
}

void PrintingDlg::translate()
{
    setWindowTitle(ts(55));
    m_tabs.setTabText(0, ts(55));
    m_tabs.setTabText(1, ts(268));
    m_printerLabel.setText(ts(269));
    m_connectLabel.setText(ts(142));
    m_ipLabel.setText(ts(144));
    m_previewBtn.setText(ts(262));
    m_saveBtn.setText(ts(263));
    m_sendBtn.setText(ts(264));
    m_sendPrintBtn.setText(ts(265));
    m_taskLabel.setText(ts(271));
    // The order must match the values updatePrintWidget fills in: material, layer height, volume,
    // time.
    const int titles[] = {273, 149, 274, 275};
    for (int i = 0; i < 4; ++i)
        m_titles[i].setText(ts(titles[i]));
    m_connectBtn.setText(ts(90));
    m_taskNameEdit.setText(ts(5));
    m_selectAll.setText(ts(279));
    m_abortBtn.setText(ts(266));
    m_disconnectBtn.setText(ts(267));
    m_noDevice.setText(ts(280));
}

void PrintingDlg::updateFontSize()
{
    const float s = Utils::fontScaleFactor(ui().fontSize());
    const int h = int(28 * s);
    m_taskLabel.setFixedHeight(h);
    for (QLabel& l : m_titles)
        l.setFixedHeight(int(50 * s));
    m_ipEdit.updateStyleSheet(h);
    m_connectTypeBox.updateStyleSheet(h);
    m_fileTypeBox.updateStyleSheet(h);
    m_machineList.setFixedHeight(machineListHeight());
    for (QWidget* w : {static_cast<QWidget*>(&m_connectTypeBox), static_cast<QWidget*>(&m_ipEdit),
                       static_cast<QWidget*>(&m_taskNameEdit)})
        w->setMinimumWidth(int(180 * s));
    m_taskNameEdit.setFixedHeight(h);
    m_fileTypeBox.setMinimumWidth(int(94 * s));
    m_connectBtn.setMinimumWidth(int(56 * s));
    // The height grows more slowly than the width: at scale 1 the dialog is 650 by 480, at 1.2 it
    // is 780 by 558.
    const int dlgH = int(390 * (s - 1) + 480);
    const int dlgW = int(650 * s);
    TitleDlg::setFixedSize(dlgW, dlgH);
    for (QWidget* page : {&m_printPage, &m_devicePage}) {
        page->setFixedHeight(dlgH - 2 * h);
        page->setMinimumWidth(dlgW);
    }
    m_selectAll.setMinimumWidth(int(80 * s));
    for (QListWidget* list : {static_cast<QListWidget*>(&m_machineList), &m_deviceList}) {
        for (int i = 0; i < list->count(); ++i) {
            QWidget* row = list->itemWidget(list->item(i));
            if (auto* m = qobject_cast<MachineItemWgt*>(row))
                m->updateFontSize(ui().fontSize());
            else if (auto* d = qobject_cast<DeviceItemWgt*>(row))
                d->updateFontSize(ui().fontSize());
            // The list lays its rows out by the item's size hint, not by the widget, so the hint
            // has to follow every change of the row's size.
            if (row)
                list->item(i)->setSizeHint(row->size());
        }
    }
    TitleDlg::updateFontSize();
}

// An empty field yields the default name. The actions run checkTaskName first and refuse an empty
// name, so the fallback serves other callers.
QString PrintingDlg::taskName() const
{
    const QString base = m_taskNameEdit.text().isEmpty() ? ts(5) : m_taskNameEdit.text();
    return base + "." + m_fileTypeBox.currentData().toString();
}

// Refuses blank names, both kinds of slash and control characters. Only the typed base name is
// tested; the suffix is added later by taskName.
bool PrintingDlg::isTaskNameValid(const QString& text)
{
    if (text.trimmed().isEmpty())
        return false;
    // The name becomes the last piece of the printer's path "0:/user/<name>".
    for (const QChar c : text)
        if (c == '/' || c == '\\' || c.unicode() < 0x20 || c.unicode() == 0x7F)
            return false;
    return true;
}

// ---- refreshing

void PrintingDlg::updateWidget()
{
    if (m_tabs.currentIndex() == 0)
        updatePrintWidget();
    else
        updateDeviceWidget();
}

void PrintingDlg::updatePrintWidget()
{
    const DatMachine& machine = DataMgr::machine(ui().machineId());
    {
        // Rebuilt for the model, keeping the mode shown where the model has it.
        const QSignalBlocker block(&m_connectTypeBox);
        const QVariant shown = m_connectTypeBox.currentData();
        m_connectTypeBox.clear();
        m_connectTypeBox.addItem(ts(229), 0);
        if (machine.hasWifi || machine.hasEthernet)
            m_connectTypeBox.addItem(QString("%1/%2").arg(ts(270), ts(145)), 1);
        // findData gives -1 when the new model lacks the mode shown before, and the maximum turns
        // that into the first entry.
        m_connectTypeBox.setCurrentIndex(std::max(0, m_connectTypeBox.findData(shown)));
    }
    // A connection that comes up during an attempt leads here through deviceConnectStateChanged
    // and updateWidget. The flag keeps the stored mode from switching the view while the attempt
    // is still running.
    if (!m_connecting) {
        // This change is not blocked, so it runs onConnectModeChanged through the box's signal.
        // The other branch calls the handler directly with false, which sets up the list without
        // starting a scan.
        if (Singleton<ConfigMgr>::instance()->connectMode == 1 && m_connectTypeBox.count() >= 2)
            m_connectTypeBox.setCurrentIndex(1);
        else
            onConnectModeChanged(0, false);
    }

    GraphMgr& g = *Singleton<GraphMgr>::instance();
    QString material;
    double layerHeight = 0.0;
    int minutes = 0;
    // In the slice preview the figures come from the opened slice file; otherwise they come from
    // the stored slice settings and the models' own estimate.
    if (ui().uiMode() == UiModeSlicePreview) {
        const QFileInfo file(g.getGcodeFileName());
        {
            const QSignalBlocker block(&m_fileTypeBox);
            m_fileTypeBox.clear();
            m_fileTypeBox.addItem(QString("*.%1").arg(file.suffix()), file.suffix());
        }
        m_fileTypeBox.setEnabled(false);
        material = g.getGcodeMaterialName();
        layerHeight = double(g.getGcodeLayerHeight());
        minutes = int(g.getGcodeEstimatedTime(Utils::graphPrinterType(ui().machineId())));
        // The name can be edited only while a temporary slice file exists. Otherwise the previewed
        // file is sent as it is and the field shows that file's name.
        const bool tmpOk = Singleton<SliceDlgAid>::instance()->isTmpSliceFileValid();
        m_taskNameEdit.setEnabled(tmpOk);
        if (!tmpOk)
            m_taskNameEdit.setText(file.completeBaseName());
    } else {
        {
            const QSignalBlocker block(&m_fileTypeBox);
            m_fileTypeBox.clear();
            m_fileTypeBox.addItem("*.svgx", "svgx");
        }
        // A disabled field means its text was taken from a previewed file, so it goes back to the
        // default. A name the user typed is left alone.
        if (!m_taskNameEdit.isEnabled())
            m_taskNameEdit.setText(ts(5));
        m_taskNameEdit.setEnabled(true);
        m_fileTypeBox.setEnabled(true);
        const CfgSlice& cfg = ConfigMgr::sliceCfg(ui().machineId());
        // Material -1 is a user's profile, whose name is shown as stored; names of built-in
        // materials are translated.
        material = cfg.material == -1 ? cfg.materialName : TextMgr::tsQString("material", cfg.materialName);
        layerHeight = cfg.customHeight;
        minutes = g.getPrintTime();
    }
    m_values[0].setText(material);
    // Millimetres to micrometres, with a half added to round: 0.05 gives 50.5 and is shown as 50.
    m_values[1].setText(QString("%1 %2").arg(int(layerHeight * 1000 + 0.5)).arg(ts(3)));
    m_values[2].setText(QString("%1 %2").arg(Utils::toString(g.getPrintVolume(), 2), ts(112)));
    // Hours and remaining minutes: 135 minutes show as 2 and 15.
    m_values[3].setText(QString("%1 %2 %3 %4").arg(minutes / 60).arg(ts(110)).arg(minutes % 60).arg(ts(111)));
    updateWidgetStatus();
}

void PrintingDlg::onTabChanged(int index)
{
    if (index == 0)
        updateWidgetStatus();
    else
        updateDeviceWidget();
}

// Derives the state of the action buttons afresh from the running task, the models, the mode and
// the selected row, so it can be called after any change. It leaves the scan button alone; whoever
// disables that one must enable it again.
void PrintingDlg::updateWidgetStatus()
{
    const bool busy = Singleton<TaskMgr>::instance()->isBusy();
    const bool selBusy = isSelectedItemBusy();
    const int n = Singleton<GraphMgr>::instance()->getModelCnt();
    const bool preview = ui().uiMode() == UiModeSlicePreview;
    // Outside the preview a missing slice file is no obstacle, as saving slices first.
    const bool tmpOk = preview ? Singleton<SliceDlgAid>::instance()->isTmpSliceFileValid() : true;
    const bool listMode = m_connectTypeBox.currentIndex() == 0;
    // In address mode no row needs to be selected to connect, so only a running task blocks the
    // button.
    const bool idle = listMode ? isSelectedItemIdle() : true;
    // A connected printer chosen in the list takes a job, however it was
    // connected.
    const bool conn = isSelectedItemConnected();
    m_connectBtn.setEnabled(idle && !busy);
    m_previewBtn.setEnabled(!busy && !preview && n > 0);
    m_saveBtn.setEnabled(tmpOk && !busy && n > 0);
    m_sendBtn.setEnabled(!busy && conn && (n > 0 || preview));
    // Printing at once also needs a printer that is not busy, which plain sending does not ask for
    // here.
    m_sendPrintBtn.setEnabled((n > 0 || preview) && conn && !busy && !selBusy);
}

int PrintingDlg::machineListHeight() const
{
    const float s = Utils::fontScaleFactor(ui().fontSize());
    // Beside the address field the list gives up the field's row.
    return m_ipEdit.isHidden() ? int(250 * s) : int(250 * s) - int(28 * s) - 16;
}

void PrintingDlg::onConnectModeChanged(int mode, bool fromBox)
{
    if (mode == 1) {
        // The address field, and below it the printers connected so far:
        // one typed after the other, each chosen from the list.
        m_scanBtn.hide();
        m_ipLabel.show();
        m_ipEdit.show();
        m_machineList.show();
        m_machineList.setFixedHeight(machineListHeight());
        m_connectBtn.setEnabled(true);
    } else if (mode == 0) {
        m_scanBtn.show();
        m_machineList.show();
        m_ipLabel.hide();
        m_ipEdit.hide();
        m_machineList.setFixedHeight(machineListHeight());
        // Only a change made in the box of a visible dialog scans at once. On opening, showEvent
        // queues the scan itself.
        if (isVisible() && fromBox)
            onScan();
    }
}

// ---- the printer list

MachineItemWgt* PrintingDlg::machineRow(int row)
{
    return qobject_cast<MachineItemWgt*>(m_machineList.itemWidget(m_machineList.item(row)));
}

// Takes a row's index, not its place in the list. With two USB devices, index 3 is m_netDevs[1];
// an index below 2 or past the end gives null. The pointer holds only until m_netDevs changes.
com::wifi_dev* PrintingDlg::netEntryOf(int index)
{
    if (index < int(m_rowUsbCount))
        return nullptr;
    const size_t i = size_t(index) - m_rowUsbCount;
    return i < m_netDevs.size() ? &m_netDevs[i] : nullptr;
}

// index ties the row to its device entry, while position is only where it appears, -1 meaning at
// the end. The two may differ: a printer connected by address is shown on top but has the highest
// index.
void PrintingDlg::addMachineItem(const MachineInfo& info, int index, int id, int position)
{
    auto* row = new MachineItemWgt(index, info, this);
    auto* item = new QListWidgetItem;
    if (position < 0 || position > m_machineList.count())
        m_machineList.addItem(item);
    else
        m_machineList.insertItem(position, item);
    // Only connected rows enter m_machineRows; for others the id is dropped, as it belongs to an
    // attempt that failed.
    if (info.status == MachineConnected) {
        row->setConnectId(id);
        m_machineRows[id] = row;
    }
    item->setSizeHint(row->size());
    // The item must already be in the list when its widget is set. From then on the list owns the
    // widget and deletes it with the item.
    m_machineList.setItemWidget(item, row);
}

void PrintingDlg::onMachineCurrentItemChanged(QListWidgetItem* current, QListWidgetItem* previous)
{
    if (auto* row = qobject_cast<MachineItemWgt*>(m_machineList.itemWidget(current)))
        row->setSelection(true);
    // On a click the current item changes before the selection does, and updateWidgetStatus reads
    // the selection. Queued, it runs once both agree. The call by name needs the method to be
    // known to the meta-object system.
    QMetaObject::invokeMethod(this, "updateWidgetStatus", Qt::QueuedConnection);
    if (auto* row = qobject_cast<MachineItemWgt*>(m_machineList.itemWidget(previous)))
        row->setSelection(false);
}

// No selection and a hidden dialog both count as no, as does an item without a row widget, so the
// buttons that depend on it stay disabled.
bool PrintingDlg::allSelectedAre(int status) const
{
    if (!isVisible())
        return false;
    const QList<QListWidgetItem*> items = m_machineList.selectedItems();
    return !items.isEmpty() && std::all_of(items.begin(), items.end(), [&](QListWidgetItem* item) {
        auto* row = qobject_cast<MachineItemWgt*>(m_machineList.itemWidget(item));
        return row && row->machineStatus() == status;
    });
}

bool PrintingDlg::isSelectedItemIdle() const { return allSelectedAre(MachineUnconnected); }

bool PrintingDlg::isSelectedItemConnected() const { return allSelectedAre(MachineConnected); }

bool PrintingDlg::isSelectedItemBusy() const
{
    if (!isVisible())
        return false;
    const QList<QListWidgetItem*> items = m_machineList.selectedItems();
    if (items.isEmpty())
        return false;
    // The first selected item that has a row widget decides. If none has one, the answer is busy,
    // which keeps Send and Print disabled.
    for (QListWidgetItem* item : items)
        if (auto* row = qobject_cast<MachineItemWgt*>(m_machineList.itemWidget(item)))
            return row->isBusy();
    return true;
}

// ---- scanning and connecting

void PrintingDlg::onScan()
{
    // The scan waits in nested event loops, so the actions are disabled for its duration.
    // Afterwards the scan button is enabled by hand, the others by updateWidgetStatus.
    for (QWidget* w : {static_cast<QWidget*>(&m_scanBtn), static_cast<QWidget*>(&m_connectBtn),
                       static_cast<QWidget*>(&m_saveBtn), static_cast<QWidget*>(&m_previewBtn),
                       static_cast<QWidget*>(&m_sendBtn), static_cast<QWidget*>(&m_sendPrintBtn)})
        w->setEnabled(false);
    scanAndConnect();
    m_scanBtn.setEnabled(true);
    updateWidgetStatus();
}

// Collects the network entries of the rows still connected, so that a printer typed in by address
// stays listed even if a scan does not find it. It reads m_rowUsbCount and m_netDevs, so it must
// run before a scan replaces them.
std::vector<com::wifi_dev> PrintingDlg::connectNetworkList() const
{
    std::vector<com::wifi_dev> kept;
    for (const auto& [id, row] : m_machineRows) {
        const int index = row->index();
        if (index >= int(m_rowUsbCount) && size_t(index) - m_rowUsbCount < m_netDevs.size())
            kept.push_back(m_netDevs[size_t(index) - m_rowUsbCount]);
    }
    return kept;
}

void PrintingDlg::scanAndConnect()
{
    QEventLoop wait;
    // Connected before the start: a thread that ended before the connection was made would never
    // end the wait.
    connect(&m_scanThd, &QThread::finished, &wait, &QEventLoop::quit);
    m_scanThd.start();
    // User input is held back during the wait, so a click cannot start a second scan in the middle
    // of this one, while timers and signals keep running.
    wait.exec(QEventLoop::ExcludeUserInputEvents);

    std::vector<com::wifi_dev> net = connectNetworkList();
    m_usbDevs = m_scanThd.usbDevs;
    for (const com::wifi_dev& found : m_scanThd.netDevs) {
        // Entries are matched by address alone. A printer already kept takes over only the newly
        // reported name, so its port and its extra2 mark survive.
        auto same = std::find_if(net.begin(), net.end(),
                                 [&](const com::wifi_dev& d) { return netIp(d) == netIp(found); });
        if (same != net.end())
            std::memcpy(same->name, found.name, sizeof found.name);
        else
            net.push_back(found);
    }
    m_netDevs = net;

    m_connecting = true;
    QStringList failed;
    QStringList occupied;
    {
        // The rebuild deletes the row widgets, so the list must not report changes of the current
        // item meanwhile.
        const QSignalBlocker block(&m_machineList);
        m_machineList.clear();
        // The list has just deleted these widgets, so the pointers to them have to go as well.
        m_machineRows.clear();
        m_machineList.setCurrentItem(nullptr);
        // Must be set before rows are added: it is the border that divides their running index
        // into USB and network entries.
        m_rowUsbCount = m_usbDevs.size();
        int index = 0;
        for (const com::usb_dev& dev : m_usbDevs) {
            int id = -1;
            // A device already connected keeps its connection and only lends its id to the new
            // row. The others are opened one at a time, each waited for before the next.
            bool up = coms().isConnected(dev, id);
            if (!up) {
                id = coms().openConnection(dev);
                awaitConnection(id);
                up = m_connectOk;
            }
            addMachineItem(MachineInfo{Utils::machineIcon(int(dev.pid)), usbName(dev), QString(), QString(),
                                       up ? MachineConnected : MachineUnconnected},
                           index++, id, -1);
        }
        for (const com::wifi_dev& dev : m_netDevs) {
            int id = -1;
            bool up = coms().isConnected(netIp(dev), dev.port, id);
            MachineStatus status = MachineConnected;
            if (!up) {
                id = coms().openConnection(netIp(dev), dev.port);
                awaitConnection(id);
                up = m_connectOk;
                const QString description = Singleton<ComUtils>::instance()->getDevDescription(dev);
                // Held by another program, or failed for a cause of its own.
                if (!up && m_connectOccupied) {
                    occupied << description;
                    status = MachineOccupied;
                } else if (!up) {
                    failed << (m_connectCause.isEmpty() ? description : description + ": " + m_connectCause);
                    status = MachineUnconnected;
                }
            }
            addMachineItem(MachineInfo{Utils::machineIcon(int(dev.pid)), netName(dev), netIp(dev),
                                       QString::number(dev.port), status},
                           index++, id, -1);
        }
    }
    m_connecting = false;
    Singleton<ConfigMgr>::instance()->connectMode = 0;
    ConfigMgr::syncHistory();
    // Failures are gathered and shown in one dialog after the whole list is built, so no message
    // box interrupts the attempts.
    if (!failed.isEmpty() || !occupied.isEmpty()) {
        ConnectResDlg results(this);
        results.exec(occupied, failed);
    }
}

// Call it right after openConnection. The report has to arrive through the event loop: delivered
// inside openConnection, it would not match m_awaitedId and would be ignored. The results are
// reset first, so a wait ended by closing the dialog counts as a failure without a cause.
void PrintingDlg::awaitConnection(int id)
{
    m_awaitedId = id;
    m_connectOk = false;
    m_connectOccupied = false;
    m_connectCause.clear();
    m_connectLoop.exec(QEventLoop::ExcludeUserInputEvents);
    // Needed when the loop was ended by something other than the report; a late report then
    // matches no awaited id.
    m_awaitedId = -1;
}

void PrintingDlg::onConnectFinished(int id, bool ok, bool occupied, const QString& cause)
{
    // A late report of an attempt no longer awaited (its wait was ended by
    // a close) must not end the wait for another.
    if (id != m_awaitedId)
        return;
    m_connectOk = ok;
    m_connectOccupied = occupied;
    m_connectCause = cause;
    m_awaitedId = -1;
    m_connectLoop.exit(0);
}

// Opens through the given function, waits, and leaves the new connection's id in id. The connect
// button returns to its former state, while the scan button is enabled in any case.
bool PrintingDlg::attemptConnection(const std::function<int()>& open, int& id)
{
    const bool connectWas = m_connectBtn.isEnabled();
    m_scanBtn.setEnabled(false);
    m_connectBtn.setEnabled(false);
    id = open();
    awaitConnection(id);
    m_scanBtn.setEnabled(true);
    m_connectBtn.setEnabled(connectWas);
    return m_connectOk;
}

// Returns false without an attempt if the address is already connected; id then holds the existing
// connection.
bool PrintingDlg::connectByNetwork(const QString& ip, unsigned short port, int& id)
{
    if (coms().isConnected(ip, port, id))
        return false;
    return attemptConnection([&] { return coms().openConnection(ip, port); }, id);
}

bool PrintingDlg::connectByUsb(const com::usb_dev& dev, int& id)
{
    if (coms().isConnected(dev, id)) {
        // This branch gives its own message, so onConnect returns without a further one when
        // connectByUsb fails.
        MsgDlg::warning(this, ts(90), ts(373));
        return false;
    }
    return attemptConnection([&] { return coms().openConnection(dev); }, id);
}

void PrintingDlg::onConnect()
{
    ConfigMgr& cfg = *Singleton<ConfigMgr>::instance();
    if (m_connectTypeBox.currentData().toInt() == 1) {
        const QString ip = m_ipEdit.ip();
        const auto port = static_cast<unsigned short>(m_ipEdit.port().toUInt());
        int id = -1;
        // An address already connected is only made the current connection; no attempt is made and
        // no row is added.
        if (coms().isConnected(ip, port, id)) {
            if (coms().getCurrentConnection() != id)
                coms().setCurrentConnection(id);
            return;
        }
        m_connecting = true;
        if (!connectByNetwork(ip, port, id)) {
            warnConnectFailed(m_ipEdit.text());
            m_connecting = false;
            return;
        }
        // A typed address may already have an entry from a scan. Then its row is reused; otherwise
        // an entry is built from what the connected printer reports about itself.
        auto same = std::find_if(m_netDevs.begin(), m_netDevs.end(),
                                 [&](const com::wifi_dev& d) { return netIp(d) == ip; });
        if (same == m_netDevs.end()) {
            const ComInfo& info = coms().dat(id).info;
            com::wifi_dev dev{};
            copyUtf8(dev.name, sizeof dev.name, info.machineName);
            copyUtf8(dev.ip, sizeof dev.ip, ip);
            dev.port = port;
            dev.pid = uint16_t(productOf(info.machineId));
            // A nonzero extra2 lets a later connect from the list take up an existing connection
            // to this entry instead of opening one.
            dev.extra2 = 2;
            m_netDevs.push_back(dev);
            // The new entry is the last: with 2 USB devices and now 3 network entries its index is
            // 2 + 3 - 1 = 4, although the row is shown at the top.
            const int index = int(m_rowUsbCount + m_netDevs.size() - 1);
            addMachineItem(MachineInfo{Utils::machineIcon(int(dev.pid)), info.machineName, ip,
                                       QString::number(port), MachineConnected},
                           index, id, 0);
        } else {
            same->extra2 = 2;
            const int index = int(m_rowUsbCount + size_t(same - m_netDevs.begin()));
            // The rows are searched by index, because their order in the list may differ from that
            // of the entries.
            for (int i = 0; i < m_machineList.count(); ++i) {
                MachineItemWgt* row = machineRow(i);
                if (row && row->index() == index) {
                    row->setConnectId(id);
                    row->setMachineStatus(MachineConnected);
                    m_machineRows[id] = row;
                }
            }
        }
        m_connecting = false;
        cfg.connectMode = 1;
        ConfigMgr::syncHistory();
        // The printer just connected is the one a job goes to.
        chooseRowOf(id);
        updateWidgetStatus();
        return;
    }

    // In list mode the current row is what gets connected; without one nothing happens.
    QListWidgetItem* current = m_machineList.currentItem();
    auto* row = qobject_cast<MachineItemWgt*>(m_machineList.itemWidget(current));
    if (!row)
        return;
    int id = -1;
    if (row->index() < int(m_rowUsbCount)) {
        // The index is checked before it is used, and connectByUsb runs only if the entry exists.
        if (size_t(row->index()) >= m_usbDevs.size() || !connectByUsb(m_usbDevs[size_t(row->index())], id))
            return;
    } else {
        com::wifi_dev* dev = netEntryOf(row->index());
        if (!dev)
            return;
        const bool reuse = dev->extra2 != 0 && coms().isConnected(netIp(*dev), dev->port, id);
        if (!reuse) {
            m_connecting = true;
            if (!connectByNetwork(netIp(*dev), dev->port, id)) {
                warnConnectFailed(netIp(*dev));
                m_connecting = false;
                return;
            }
            if (coms().getCurrentConnection() != id)
                coms().setCurrentConnection(id);
        }
    }
    m_connecting = false;
    row->setConnectId(id);
    row->setMachineStatus(MachineConnected);
    // From here on onConnectStateChanged can find the row by its id when the connection ends.
    m_machineRows[id] = row;
    cfg.connectMode = 0;
    ConfigMgr::syncHistory();
    onConnectModeChanged(0, false);
    updateWidgetStatus();
}

QString PrintingDlg::printerName(int id) const
{
    const QString name = coms().getConnectionName(id);
    if (!name.isEmpty())
        return name;
    // A connection gone meanwhile: the name its row showed.
    const auto row = m_machineRows.find(id);
    return row != m_machineRows.end() ? row->second->machineName() : QString();
}

// Adds the cause kept from the last awaited attempt, so it must be called before another attempt
// overwrites it.
void PrintingDlg::warnConnectFailed(const QString& address)
{
    QString text = ts(317).arg(address);
    if (!m_connectCause.isEmpty())
        text += "\n" + m_connectCause;
    MsgDlg::warning(this, ts(233), text);
}

void PrintingDlg::chooseRowOf(int id)
{
    for (int i = 0; i < m_machineList.count(); ++i) {
        MachineItemWgt* row = machineRow(i);
        // The status is checked along with the id, since a row that has lost its connection may
        // still carry its old one.
        if (row && row->machineStatus() == MachineConnected && row->connectId() == id) {
            m_machineList.setCurrentRow(i);
            return;
        }
    }
}

// Only a loss is handled for the print tab: rows that gain a connection are marked by the code
// that opened it. The device tab follows both directions.
void PrintingDlg::onConnectStateChanged(int id, bool connected)
{
    if (!connected) {
        const auto found = m_machineRows.find(id);
        if (found != m_machineRows.end()) {
            found->second->setMachineStatus(MachineUnconnected);
            m_machineRows.erase(found);
        }
    }
    deviceConnectStateChanged(id, connected);
}

// ---- the device tab

void PrintingDlg::deviceConnectStateChanged(int id, bool connected)
{
    if (connected) {
        auto* row = new DeviceItemWgt(id);
        connect(row, &DeviceItemWgt::selectionStatusChanged, this, &PrintingDlg::onSelectionStatusChanged);
        auto* item = new QListWidgetItem;
        // The current connection goes to the top of the list, the others to the end.
        if (id == coms().getCurrentConnection() && m_deviceList.count() > 0)
            m_deviceList.insertItem(0, item);
        else
            m_deviceList.addItem(item);
        m_deviceRows[id] = row;
        item->setSizeHint(row->size());
        // The list takes ownership of the row; m_deviceRows keeps a plain pointer, which the other
        // branch removes together with the item.
        m_deviceList.setItemWidget(item, row);
    } else {
        const auto found = m_deviceRows.find(id);
        if (found != m_deviceRows.end()) {
            for (int i = 0; i < m_deviceList.count(); ++i) {
                if (m_deviceList.itemWidget(m_deviceList.item(i)) == found->second) {
                    // takeItem gives up the item without deleting it, so it is deleted here. The
                    // pointer in the map is erased afterwards, as the search above still compares
                    // with it.
                    delete m_deviceList.takeItem(i);
                    break;
                }
            }
            m_deviceRows.erase(found);
        }
    }
    updateWidget();
}

void PrintingDlg::updateDeviceWidget()
{
    m_devicePanel.setVisible(!m_deviceRows.empty());
    m_noDevice.setVisible(m_deviceRows.empty());
    onSelectionStatusChanged();
    updateSelectAllStatus();
}

QList<int> PrintingDlg::selectedConnections() const
{
    QList<int> ids;
    for (const auto& [id, row] : m_deviceRows)
        if (row->isSelected())
            ids << id;
    return ids;
}

void PrintingDlg::onSelectionStatusChanged()
{
    const QList<int> ids = selectedConnections();
    // One printing or paused device among the selected is enough; onAbortPrint then skips the
    // rest.
    m_abortBtn.setEnabled(std::any_of(ids.begin(), ids.end(), isPrinting));
    m_disconnectBtn.setEnabled(!ids.isEmpty());
    updateSelectAllStatus();
}

void PrintingDlg::updateSelectAllStatus()
{
    // Without the block, clearing one of several rows would uncheck this box, and its toggled
    // signal would clear all the other rows through onSelectAllToggled.
    const QSignalBlocker block(&m_selectAll);
    m_selectAll.setChecked(std::all_of(m_deviceRows.begin(), m_deviceRows.end(),
                                       [](const auto& r) { return r.second->isSelected(); }));
}

void PrintingDlg::onSelectAllToggled(bool checked)
{
    // The rows take the value passed in, not the box's current state, which updateSelectAllStatus
    // may rewrite while the rows change one by one.
    for (const auto& [id, row] : m_deviceRows)
        row->setSelected(checked);
}

void PrintingDlg::onAbortPrint()
{
    if (MsgDlg::question(this, ts(17), ts(303)) != 0)
        return;
    // The state is read again after the question, because a print may have ended while it was
    // open.
    for (int id : selectedConnections())
        if (isPrinting(id))
            coms().putCmd(id, new ComAbortPrint);
    m_selectAll.setChecked(false);
}

void PrintingDlg::onDisconnect()
{
    // selectedConnections returns its own list of ids, so the loop is not disturbed when a closed
    // connection removes its row from m_deviceRows.
    for (int id : selectedConnections())
        coms().closeConnection(id);
}

void PrintingDlg::renameCurrentDevice()
{
    if (!isVisible())
        return;
    const QList<int> ids = selectedConnections();
    // A rename needs exactly one selected device, which must also be the row last made current, so
    // a right click on another row does nothing.
    if (ids.size() != 1)
        return;
    DeviceItemWgt* row = m_deviceRows.at(ids[0]);
    if (m_deviceList.itemWidget(m_deviceList.currentItem()) != row)
        return;
    RenameDlg dlg(this);
    dlg.setName(row->deviceName());
    if (dlg.exec() != QDialog::Accepted)
        return;
    const QString name = dlg.name();
    const QByteArray bytes = name.toUtf8();
    // The limit counts UTF-8 bytes, not characters: 100 characters of three bytes each make 300
    // and are refused.
    if (bytes.size() > 256) {
        MsgDlg::warning(MainWndPtr::s_ptr, ts(24), ts(378).arg(name));
        return;
    }
    if (!coms().putCmd(ids[0], new ComRename(bytes.toStdString(), 1000))) {
        MsgDlg::warning(MainWndPtr::s_ptr, ts(24), ts(325));
        return;
    }
    row->setDeviceName(name);
    // The names shown change only after the command was accepted. The printer may have no row on
    // the print tab, so that one is looked up.
    const auto machine = m_machineRows.find(ids[0]);
    if (machine != m_machineRows.end())
        machine->second->setMachineName(name);
}

// ---- the actions

bool PrintingDlg::checkTaskName()
{
    if (isTaskNameValid(m_taskNameEdit.text()))
        return true;
    MsgDlg::warning(this, ts(24), ts(374));
    return false;
}

void PrintingDlg::onPreview()
{
    if (!checkTaskName())
        return;
    if (Singleton<SliceDlgAid>::instance()->isTmpSliceFileValid()) {
        m_pendingAction = ActionPreview;
        // With a valid slice file there is nothing to wait for, so the handler is called directly,
        // after the action is set.
        onSliceFinished();
    } else if (doSlice()) {
        // Set only once doSlice has agreed to run, so a refused slice leaves no action behind. It
        // relies on the end of the slice being reported later from the event loop; inside doSlice
        // it would still find the old value.
        m_pendingAction = ActionPreview;
    } else {
        reject();
        return;
    }
    accept();
}

// Unlike a preview, a save does not close the dialog: it hides while the slice runs and
// onSliceFinished shows it again with the result.
void PrintingDlg::onSave()
{
    if (!checkTaskName())
        return;
    if (Singleton<SliceDlgAid>::instance()->isTmpSliceFileValid()) {
        m_pendingAction = ActionSave;
        onSliceFinished();
    } else if (doSlice()) {
        m_pendingAction = ActionSave;
    } else {
        reject();
    }
}

void PrintingDlg::send(int action)
{
    if (!checkTaskName())
        return;
    // Slicing is needed only with no temporary file and outside the preview; in the preview the
    // opened file itself can be sent.
    if (!Singleton<SliceDlgAid>::instance()->isTmpSliceFileValid() && ui().uiMode() != UiModeSlicePreview) {
        if (doSlice())
            m_pendingAction = action;
        else
            reject();
        return;
    }
    // A previewed slice file goes as it is.
    m_pendingAction = action;
    onSliceFinished();
}

// Checks the job step by step and starts the slice. Each doubt is put as a question, and any
// answer but yes (0) ends it with false, upon which the callers reject the dialog. True means the
// slice was started, not that it is done.
bool PrintingDlg::doSlice()
{
    if (m_taskNameEdit.text().isEmpty()) {
        MsgDlg::warning(this, ts(24), ts(374));
        return false;
    }
    const auto yes = [this](int text) { return MsgDlg::question(this, ts(17), ts(text)) == 0; };
    GraphMgr& g = *Singleton<GraphMgr>::instance();
    SliceDlgAid& aid = *Singleton<SliceDlgAid>::instance();
    // Once the user accepts a model outside the platform, the height and size questions below are
    // skipped, as they only make sense for one inside.
    const bool inPlatform = g.isModelInPlatform();
    if (!inPlatform && !yes(331))
        return false;
    engine::SliceProfile profile;
    if (!aid.getBaseProfile(profile)) {
        MsgDlg::critical(MainWndPtr::s_ptr, ts(24), ts(352));
        return false;
    }
    const zrslicer::slicer_config_t& c = profile.config;
    if (c.bottomHoleInfill.enable && g.hasSupportRaft() && !yes(377))
        return false;
    QVector3D min;
    QVector3D max;
    g.getModelAabb(min, max, true);
    const DatMachine& machine = DataMgr::machine(ui().machineId());
    // The raft lifts the model: a raft of 2 under a model reaching 149 exceeds a frame height of
    // 150, so the user is asked.
    if (inPlatform && c.raft.enable && c.raft.thickness + max.z() > machine.frameSize[2] && !yes(332))
        return false;
    if (c.dimension.enable && inPlatform) {
        const double ofs = c.dimension.outerOfs;
        const double ax = c.poly2img.adjustX / 100.0;
        const double ay = c.poly2img.adjustY / 100.0;
        const double halfW = machine.frameSize[0] / 2.0;
        const double halfD = machine.frameSize[1] / 2.0;
        // The scaled edge plus the outline offset is compared with half the frame, with 0.0025 of
        // tolerance for rounding. With an adjustment of 101, an edge at -60 and an offset of 0.1
        // give 60.6 + 0.1 = 60.7, which is beyond a half width of 60.5. The absolute value lets
        // one test serve both sides.
        const auto beyond = [&](double v, double scale, double half) { return std::fabs(v * scale) + ofs - half > 0.0025; };
        const bool tooLarge = beyond(min.x(), ax, halfW) || beyond(max.x(), ax, halfW) ||
                              beyond(min.y(), ay, halfD) || beyond(max.y(), ay, halfD);
        if (tooLarge && !yes(329))
            return false;
    }
    graph::ModelPtrs models;
    g.getModelList(models);
    return aid.doSlice(profile, models, taskName());
}

// Carries out the parked action, either when a slice reports its end or called directly when a
// file is at hand. With ActionNone, as for a slice not asked for here, it does nothing.
void PrintingDlg::onSliceFinished()
{
    SliceDlgAid& aid = *Singleton<SliceDlgAid>::instance();
    switch (m_pendingAction) {
    case ActionSend:
    case ActionSendAndPrint: {
        auto* row = qobject_cast<MachineItemWgt*>(m_machineList.itemWidget(m_machineList.currentItem()));
        // Without a current row there is no printer to send to, and the action is dropped.
        if (!row)
            break;
        const QString file = ui().uiMode() == UiModeSlicePreview ? Singleton<GraphMgr>::instance()->getGcodeFileName()
                                                                 : aid.tmpSliceFile();
        bool skipped = false;
        m_notice.clear();
        // Name and kind are kept for onSendDone, which runs after the upload, when the field may
        // already hold another name.
        m_sentName = taskName();
        m_sentPrintNow = m_pendingAction == ActionSendAndPrint;
        if (!Singleton<PrintDlgMgr>::instance()->startPrint(file, taskName(), row->connectId(),
                                                            m_pendingAction == ActionSendAndPrint, &skipped)) {
            // A printer that is not ready takes nothing: say so rather than
            // let the job seem sent.
            if (skipped)
                MsgDlg::warning(MainWndPtr::s_ptr, ts(24), ts(325));
            updateWidgetStatus();
        }
        break;
    }
    case ActionSave: {
        m_notice.clear();
        const QString saved = aid.exportTmpSliceFile(taskName());
        if (!saved.isEmpty())
            m_notice.setText(printText(kSavedAs).arg(QDir::toNativeSeparators(saved)));
        // Shown before the flag is cleared: showEvent then takes its short path and keeps the
        // notice. The other way round it would wipe the notice and could start a scan.
        show();
        m_hiddenForTask = false;
        updateWidgetStatus();
        break;
    }
    case ActionPreview:
        aid.loadTmpSliceFile(taskName());
        // The dialog stays closed here, so its next opening is a fresh one with a full refresh.
        m_hiddenForTask = false;
        break;
    default:
        break;
    }
    // Cleared so that the next reported slice end does not repeat this action.
    m_pendingAction = ActionNone;
}

void PrintingDlg::onTaskStarted(TaskBase* task)
{
    updateWidgetStatus();
    // Only a slice puts the dialog aside; for other tasks it stays and just updates its buttons.
    if (dynamic_cast<TaskSlice*>(task)) {
        m_hiddenForTask = true;
        hide();
    }
}

void PrintingDlg::onTaskStoped(TaskBase*)
{
    // A slice's end can come after the upload it led to has started: the
    // dialog then stays aside until the upload is done.
    if (!Singleton<MultiSendMgr>::instance()->isBusy())
        m_hiddenForTask = false;
}

void PrintingDlg::onSendStart()
{
    updateWidgetStatus();
    m_hiddenForTask = true;
    hide();
}

void PrintingDlg::onSendDone(const MultiCmdExecInfo& info)
{
    if (m_hiddenForTask) {
        // As after a save, the flag is still set while the dialog is shown, so that reopening does
        // not count as a new start.
        show();
        m_hiddenForTask = false;
    }
    const QString file = m_sentName.isEmpty() ? taskName() : m_sentName;
    // A cancel is reported before a failure, and a failure before success, so a partly failed job
    // never reads as done.
    if (!info.canceled.isEmpty()) {
        MsgDlg::warning(MainWndPtr::s_ptr, ts(24), ts(351).arg(QFileInfo(file).completeBaseName()));
    } else if (!info.failures.isEmpty()) {
        // Only the first failure is shown, with the printer's name looked up by its connection id.
        const int id = info.failures.firstKey();
        const ComRet& ret = info.failures.first();
        const QString printer = printerName(id);
        QString text;
        // Lack of space has its own text. Next comes a file that arrived but did not start
        // printing, which must not be reported as a failed upload.
        if (ret.code == com::COM_NO_SPACE)
            text = ts(357);
        else if (ret.fileStored)
            text = printText(kStoredNotStarted).arg(file, printer) + "\n" + ret.cause;
        else
            text = ret.cause.isEmpty() ? ts(350) : ts(350) + "\n" + ret.cause;
        MsgDlg::warning(MainWndPtr::s_ptr, ts(24), text);
    } else if (info.succeeded.isEmpty()) {
        // Neither a success nor a failure was recorded; this is treated as a failed send.
        MsgDlg::warning(MainWndPtr::s_ptr, ts(24), ts(350));
    } else {
        const QString printer = printerName(*info.succeeded.begin());
        // The two texts take their arguments in opposite order: printer then file when printing,
        // file then printer when only sent.
        m_notice.setText(m_sentPrintNow ? printText(kPrinting).arg(printer, file)
                                        : printText(kSentTo).arg(file, printer));
    }
    m_sentName.clear();
    updateWidgetStatus();
}

// ---- events

void PrintingDlg::adjustSize()
{
    // The pages are fitted before the tab widget and that before the dialog, as each outer size
    // builds on the inner one.
    m_printPage.adjustSize();
    m_devicePage.adjustSize();
    m_tabs.adjustSize();
    TitleDlg::adjustSize();
}

void PrintingDlg::showEvent(QShowEvent* e)
{
    // Coming back after a task the dialog keeps its tab, notice and printer list; only the buttons
    // are brought up to date.
    if (m_hiddenForTask) {
        updateWidgetStatus();
        TitleDlg::showEvent(e);
        return;
    }
    m_notice.clear();
    const int tab = m_tabs.currentIndex();
    // Goes to the other tab and back, so onTabChanged runs for both pages and the dialog still
    // opens on the tab it had.
    m_tabs.setCurrentIndex(tab == 1 ? 0 : 1);
    m_tabs.setCurrentIndex(tab == 1 ? 1 : 0);
    updateWidget();
    if (m_tabs.currentIndex() == 0 && m_connectTypeBox.currentIndex() == 0)
        QMetaObject::invokeMethod(this, "onScan", Qt::QueuedConnection);
    adjustSize();
    Utils::needAdjustSize(this);
    Utils::needAdjustSize(this);
    TitleDlg::showEvent(e);
}

void PrintingDlg::keyPressEvent(QKeyEvent* e)
{
    // Escape closes as the title bar's button does (the base would only
    // reject, past closeEvent).
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
        e->accept();
        close();
        return;
    }
    TitleDlg::keyPressEvent(e);
}

void PrintingDlg::closeEvent(QCloseEvent* e)
{
    if (m_scanThd.isRunning()) {
        m_scanThd.quit();
        m_scanThd.wait();
    }
    // Ends a connection wait in progress, so awaitConnection returns with the attempt counted as
    // failed instead of keeping its loop alive behind a closed dialog.
    m_connectLoop.exit(0);
    TitleDlg::closeEvent(e);
}

void PrintingDlg::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::LanguageChange) {
        translate();
        adjustSize();
        // The temporary slice file goes with the old language, so the next preview or save slices
        // anew.
        Singleton<SliceDlgAid>::instance()->cleanTmpSliceFile();
    }
    TitleDlg::changeEvent(e);
}

void PrintingDlg::resizeEvent(QResizeEvent* e)
{
    for (int i = 0; i < m_deviceList.count(); ++i) {
        if (auto* row = qobject_cast<DeviceItemWgt*>(m_deviceList.itemWidget(m_deviceList.item(i)))) {
            // The event's width includes the shadow on both sides, which the rows must not cover.
            // The size hint follows so the list lays them out at the new size.
            row->setWidth(e->size().width() - 2 * TitleDlg::shadowWidth);
            m_deviceList.item(i)->setSizeHint(row->size());
        }
    }
    TitleDlg::resizeEvent(e);
}
