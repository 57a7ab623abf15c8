/*
 * Switches one strip between information at rest and progress while a task or an upload runs,
 * driven by signals from the task, send, graph and UI state managers. The information texts are
 * not patched but rebuilt from the current settings whenever the settings, printer, mode, scene or
 * language change. showBusy() swaps the two looks. Tasks and uploads share one progress bar, so
 * the end of a task must first ask the send manager whether an upload still needs it.
 */
#include "workspace/StatusBar.h"

#include "back/ConfigMgr.h"
#include "back/DataMgr.h"
#include "back/GraphMgr.h"
#include "back/MainWndPtr.h"
#include "back/MultiSendMgr.h"
#include "back/Singleton.h"
#include "back/TaskAbortMgr.h"
#include "back/TaskMgr.h"
#include "back/TextMgr.h"
#include "back/UiStateMgr.h"
#include "back/Utils.h"
#include "kit/MsgDlg.h"
#include "print/PrintSettingDlg.h"
#include "workspace/PrintableBtn.h"

#include <QEvent>
#include <QHBoxLayout>

namespace {

UiStateMgr& uiState() { return *Singleton<UiStateMgr>::instance(); }
GraphMgr& graphMgr() { return *Singleton<GraphMgr>::instance(); }
TaskMgr& tasks() { return *Singleton<TaskMgr>::instance(); }
MultiSendMgr& sendMgr() { return *Singleton<MultiSendMgr>::instance(); }

} // namespace

StatusBar::StatusBar(QWidget* parent)
    : QWidget(parent),
      m_sliceInfo(QString(), ":/status-printer", QString(), ":/status-material", "50um", ":/status-layerHeight"),
      m_printInfo("00ml", ":/status-volume", "0 hr 00min", ":/status-time"),
      m_settingDlg(new PrintSettingDlg(MainWndPtr::s_ptr))
{
    // This already writes to both information buttons through onSliceConfigChanged(), which works
    // because the member initialisers have built them.
    translate();
    setupLayout();
    connectEvent();
    initWidget();
    onSliceConfigChanged();
    onFontSizeChanged(uiState().fontSize());
    m_sliceInfo.setEnabled(uiState().uiMode() == UiModeModels);
    updatePrintTime();
    updateVolume();
}

// The main window, as the dialog's parent, may have deleted it already; the QPointer is then null
// and the delete does nothing.
StatusBar::~StatusBar() { delete m_settingDlg.data(); }

QString StatusBar::layerHeightText(double mm) { return QString("%1 %2").arg(int(mm * 1000 + 0.5)).arg(ts(3)); }

QString StatusBar::volumeText(float ml) { return QString("%1 %2").arg(Utils::toString(ml, 2), ts(112)); }

// Splits whole minutes into hours and a remainder: 135 gives 2 and 15.
QString StatusBar::printTimeText(int minutes)
{
    return QString("%1 %2 %3 %4").arg(minutes / 60).arg(ts(110)).arg(minutes % 60).arg(ts(111));
}

// Material -1 shows the name as it is stored, marked with a star; for other values the name is a
// key into the "material" texts and follows the language.
QString StatusBar::materialText(const CfgSlice& slice)
{
    return slice.material == -1 ? slice.materialName + " *" : TextMgr::tsQString("material", slice.materialName);
}

// The slice, volume and time texts contain translated units, so a language change has to rebuild
// them all, not just the button.
void StatusBar::translate()
{
    m_abortBtn.setText(ts(71));
    onSliceConfigChanged();
}

void StatusBar::setupLayout()
{
    // The bar starts at rest; showBusy() brings these two in later.
    m_progress.hide();
    m_abortBtn.hide();
    auto* row = new QHBoxLayout(this);
    // The buttons' widths follow the bar's (updateWidgetSize), not the
    // other way round: fixed widths must not hold the bar at its old width.
    row->setSizeConstraint(QLayout::SetNoConstraint);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(&m_sliceInfo);
    row->addWidget(&m_printInfo);
    row->addWidget(&m_progress);
    row->addWidget(&m_abortBtn);
}

void StatusBar::connectEvent()
{
    connect(&m_sliceInfo, &QPushButton::clicked, this, [this] {
        // The pointer is empty once the main window has deleted the dialog.
        if (m_settingDlg)
            m_settingDlg->exec();
    });
    connect(&m_abortBtn, &QPushButton::clicked, this, [this] { onAbort(); });
    connect(m_settingDlg, &PrintSettingDlg::configChanged, this, [this] { onSliceConfigChanged(); });
    connect(&uiState(), &UiStateMgr::machineIdChanged, this,
            [this](int newId, int oldId, QObject* source) { onMachineIdChanged(newId, oldId, source); });
    connect(&tasks(), &TaskMgr::taskErrored, this, [this](TaskBase* t, TaskError e) { onTaskErrored(t, e); });
    connect(&tasks(), &TaskMgr::taskStarted, this, [this](TaskBase* t) { onTaskStarted(t); });
    connect(&tasks(), &TaskMgr::taskStoped, this, [this](TaskBase* t) { onTaskStoped(t); });
    connect(&tasks(), &TaskMgr::taskUpdated, this, [this](TaskBase* t, TaskStatus s) { onTaskUpdated(t, s); });
    connect(&sendMgr(), &MultiSendMgr::sendMultiGcodeStart, this, [this] { onMultiSendStart(); });
    connect(&sendMgr(), &MultiSendMgr::sendMultiGcodeDone, this, [this] { onMultiSendDone(); });
    connect(&sendMgr(), &MultiSendMgr::sendPrecentChanged, this,
            [this](int id, int percent, float rate) { onMultiSendPrecentChanged(id, percent, rate); });
    connect(&graphMgr(), &GraphMgr::sceneModelChanged, this, [this] { updatePrintInfo(); });
    connect(&uiState(), &UiStateMgr::fontSizeChanged, this, [this](int size) { onFontSizeChanged(size); });
    connect(&uiState(), &UiStateMgr::uiModeChanged, this, [this](int mode) { onUiModeChanged(mode); });
}

// The volume and time are for display only, so this button takes no clicks in any mode.
void StatusBar::initWidget() { m_printInfo.setEnabled(false); }

// Reads the printer and its slice settings afresh instead of taking them from a signal, so it can
// be called at any time. Time and volume are refreshed along with them.
void StatusBar::onSliceConfigChanged()
{
    const DMachineId model = uiState().machineId();
    const CfgSlice& slice = ConfigMgr::sliceCfg(model);
    m_sliceInfo.setText(DataMgr::machine(model).name, materialText(slice), layerHeightText(slice.customHeight));
    updatePrintTime();
    updateVolume();
}

// The test for a null source matters: without it, a change from no particular sender would match a
// dialog pointer that has become null, and be skipped.
void StatusBar::onMachineIdChanged(int, int, QObject* source)
{
    // The dialog's own change is followed by its configChanged.
    if (source && source == m_settingDlg.data())
        return;
    onSliceConfigChanged();
}

void StatusBar::updatePrintInfo()
{
    updatePrintTime();
    updateVolume();
}

// The slice preview takes the estimate from the G-code for the current printer type; other modes
// take the scene's own print time. The result depends on both mode and printer, so a change of
// either must lead here.
void StatusBar::updatePrintTime()
{
    const int minutes = uiState().uiMode() == UiModeSlicePreview
                            ? int(graphMgr().getGcodeEstimatedTime(Utils::graphPrinterType(uiState().machineId())))
                            : graphMgr().getPrintTime();
    m_printInfo.setText2(printTimeText(minutes));
}

void StatusBar::updateVolume() { m_printInfo.setText1(volumeText(graphMgr().getPrintVolume())); }

void StatusBar::onUiModeChanged(int mode)
{
    // Print settings open only from model editing; the constructor applies the same rule to the
    // starting mode.
    m_sliceInfo.setEnabled(mode == UiModeModels);
    updatePrintTime();
    updateVolume();
}

void StatusBar::onFontSizeChanged(int size)
{
    const float h = 40 * Utils::fontScaleFactor(size);
    m_progress.setFixedHeight(int(h));
    m_progress.setStyleSheet(QString(".QProgressBar{background: #dddddd; border: none; border-radius: 4px; "
                                     "color: white; text-align: center; height: %1px;}"
                                     ".QProgressBar::chunk{border: none; border-radius: 4px; "
                                     "background-color: #2ec377;}")
                                 .arg(QString::number(h)));
    m_sliceInfo.setFixedHeight(int(h));
    m_printInfo.setFixedHeight(int(h));
    updateWidgetSize();
    setFixedHeight(int(h));
}

// Splits the width less 20 between the two buttons, 65.6 percent to the first. The second gets the
// remainder rather than a rounded share, so the two add up exactly: a width of 1030 leaves 1010,
// split into 662 and 348.
void StatusBar::updateWidgetSize()
{
    const int a = width() - 20;
    const int first = int(a * 0.656);
    m_sliceInfo.setFixedWidth(first);
    m_printInfo.setFixedWidth(a - first);
}

void StatusBar::resizeEvent(QResizeEvent* e)
{
    // The buttons have fixed widths, so the layout alone would not make them follow the bar.
    updateWidgetSize();
    QWidget::resizeEvent(e);
}

void StatusBar::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::LanguageChange)
        translate();
    QWidget::changeEvent(e);
}

// A running task comes first and is aborted without a question. Only when no task runs is the
// upload meant, and it stops only if the question returns 0.
void StatusBar::onAbort()
{
    if (tasks().isBusy()) {
        Singleton<TaskAbortMgr>::instance()->abortAll();
    } else if (sendMgr().isBusy()) {
        if (MsgDlg::question(MainWndPtr::s_ptr, ts(17), ts(307)) == 0)
            sendMgr().abortMultiSend(-1);
    }
}

void StatusBar::onTaskErrored(TaskBase*, const TaskError& error)
{
    MsgDlg::critical(MainWndPtr::s_ptr, ts(11), error.text);
}

void StatusBar::showBusy(bool busy, bool abortable)
{
    m_sliceInfo.setVisible(!busy);
    m_printInfo.setVisible(!busy);
    m_progress.setVisible(busy);
    m_abortBtn.setVisible(busy && abortable);
    // Scheduled, never painted here: the bar lies over the 3D view, so every
    // paint draws the whole scene again, and progress reports arriving
    // faster than frames must not queue one frame each.
    update();
}

void StatusBar::onTaskStarted(TaskBase* task)
{
    m_progress.setFormat(task->description());
    showBusy(true, task->canAbort());
}

// A report that repeats the shown value is dropped before it costs a repaint. A negative progress
// leaves the text and value as they are and merely schedules a repaint.
void StatusBar::onTaskUpdated(TaskBase* task, const TaskStatus& status)
{
    if (status.progress == m_progress.value())
        return;
    if (status.progress >= 0) {
        m_progress.setFormat(task->description());
        m_progress.setValue(status.progress);
        m_progress.show();
    }
    update();
}

void StatusBar::onTaskStoped(TaskBase*)
{
    // A slice's end starts its upload before the task is reported stopped:
    // the upload's progress and its abort stay.
    if (sendMgr().isBusy()) {
        // Replaces the finished task's text and value with the upload's, starting at 0.
        onMultiSendStart();
        return;
    }
    // Reset so that the next task does not begin with this one's last value.
    m_progress.setValue(0);
    showBusy(false, false);
}

void StatusBar::onMultiSendStart()
{
    m_progress.setValue(0);
    m_progress.setFormat(ts(135));
    showBusy(true, true);
}

// Each new percentage from 0 upwards also brings the bar and the abort button back, should
// something have put the strip at rest meanwhile. Repeated values are dropped, and negative ones
// only schedule a repaint.
void StatusBar::onMultiSendPrecentChanged(int, int percent, float)
{
    if (percent == m_progress.value())
        return;
    if (percent >= 0) {
        m_progress.setValue(percent);
        showBusy(true, true);
        return;
    }
    update();
}

void StatusBar::onMultiSendDone()
{
    m_progress.setValue(0);
    showBusy(false, false);
}

void StatusBar::onPrintableBtnClicked()
{
    // A printable scene has nothing to explain, so the warning is for the other types only.
    const graph::PrintableType type = uiState().printableType();
    if (type == graph::PRINTABLE)
        return;
    MsgDlg::warning(MainWndPtr::s_ptr, PrintableBtn::printableTitleString(type),
                    PrintableBtn::printableTipString(type));
}
