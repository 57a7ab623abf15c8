#pragma once

#include "dialogs/CheckUpdateThd.h"
#include "kit/TitleDlg.h"

#include <QLabel>

// The update check as the user sees it. Built while the main window is
// built: its worker starts at once, and when "autoCheckUpdate" is on the
// automatic (silent) check is asked for, which shows something only when a
// newer version is offered. exec() makes a manual check and shows
// "Checking for Updates..." until its outcome, which is always shown.
//
// exitThread() ends the worker at once wherever it waits (the base choice
// with its speed tests, a reply, the next request), aborting running
// replies, so the main window's close can wait for it with its limit.
class CheckUpdateDlg : public TitleDlg {
    Q_OBJECT
public:
    explicit CheckUpdateDlg(QWidget* parent);

    // The worker, for the main window's close and for tests.
    _CheckUpdateThd& worker() { return m_thd; }

public slots:
    int exec() override;
    // Ends the worker; true when it ended within ms.
    bool exitThread(int ms);

private:
    void onCheckDone(bool newer, bool failed, QString version);
    void translate();
    void changeEvent(QEvent* e) override;
    void showEvent(QShowEvent* e) override;

    QLabel m_status;
    _CheckUpdateThd m_thd;
    bool m_lastAuto = false;
    bool m_needAdjust = false;
};
