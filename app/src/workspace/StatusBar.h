#pragma once

#include "kit/MultiInfoBtn.h"
#include "kit/ProgressBar.h"
#include "print/PrintSettingDlg.h"

#include <QPointer>
#include <QPushButton>
#include <QWidget>


class TaskBase;
struct CfgSlice;
struct TaskError;
struct TaskStatus;

// The status strip along the bottom of the 3D view. At rest: the printer
// model, material and layer height of the slice settings (a click opens the
// print settings, in model editing only) and the volume and print time of
// the scene. While a task runs or a print file is sent: a progress bar, and
// an abort button for tasks that can be aborted and for sending. Owns the
// print settings dialog and reports task errors. GUI thread only; the task
// and send signals arrive queued.
class StatusBar : public QWidget {
public:
    explicit StatusBar(QWidget* parent = nullptr);
    ~StatusBar() override;

    // The texts shown, by value.
    static QString layerHeightText(double mm);
    static QString volumeText(float ml);
    static QString printTimeText(int minutes);
    static QString materialText(const CfgSlice& slice);

    void onSliceConfigChanged();
    void onMachineIdChanged(int newId, int oldId, QObject* sender);
    void updatePrintInfo();
    void updatePrintTime();
    void updateVolume();
    void onUiModeChanged(int mode);
    void onFontSizeChanged(int size);
    void updateWidgetSize();
    void onAbort();
    void onTaskErrored(TaskBase* task, const TaskError& error);
    void onTaskStarted(TaskBase* task);
    void onTaskUpdated(TaskBase* task, const TaskStatus& status);
    void onTaskStoped(TaskBase* task);
    void onMultiSendStart();
    void onMultiSendPrecentChanged(int id, int percent, float rate);
    void onMultiSendDone();
    void onPrintableBtnClicked();

    // The parts, for the tests.
    ProgressBar* progressBar() { return &m_progress; }
    QPushButton* abortBtn() { return &m_abortBtn; }
    MultiInfoBtn* sliceInfoBtn() { return &m_sliceInfo; }
    MultiInfoBtn* printInfoBtn() { return &m_printInfo; }
    PrintSettingDlg* printSettingDlg() { return m_settingDlg; }

protected:
    void resizeEvent(QResizeEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    void translate();
    void setupLayout();
    void connectEvent();
    void initWidget();
    // Busy: the bar (and the abort button when asked) instead of the
    // information buttons; else back at rest.
    void showBusy(bool busy, bool abortable);

    ProgressBar m_progress;
    QPushButton m_abortBtn;
    MultiInfoBtn m_sliceInfo;
    MultiInfoBtn m_printInfo;
    // Its parent is the main window; the status bar deletes it.
    QPointer<PrintSettingDlg> m_settingDlg;
};
