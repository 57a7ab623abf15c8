#pragma once

#include "kit/ImgPushBtn.h"
#include "workspace/OverlayWgt.h"

#include <QLabel>

// A translucent panel with the state of the single connection's printer:
// its status, and while a print runs the progress with pause, continue and
// abort. It reads the record cache (ComDatMgr) when its signals arrive.
class MStatusDlg : public OverlayWgt {
    Q_OBJECT
public:
    MStatusDlg();

    // The status text of a status type.
    static QString statusText(int type);

    QLabel* statusLabel() { return &m_status; }
    QLabel* progressLabel() { return &m_progress; }
    QLabel* progressCaption() { return &m_progressCap; }
    QLabel* controlsCaption() { return &m_controlsCap; }
    ImgPushBtn* pauseBtn() { return &m_pause; }
    ImgPushBtn* continueBtn() { return &m_continue; }
    ImgPushBtn* abortBtn() { return &m_abort; }

public slots:
    // Aligns the captions and fits the panel to its content.
    void adjustSize();
    void onCtrlPrint();
    void onFontSizeChanged(int size);
    void onPrintInfoUpdated();
    void onStatusUpdated();

protected:
    void changeEvent(QEvent* e) override;

private:
    void translate();
    void setupLayout();
    void showStatus(int type, const QString& text);
    void queueAdjustSize();

    QLabel m_statusCap;
    QLabel m_status;
    QLabel m_progressCap;
    QLabel m_progress;
    QLabel m_controlsCap;
    ImgPushBtn m_pause;
    ImgPushBtn m_continue;
    ImgPushBtn m_abort;
};
