#pragma once

#include "back/Singleton.h"

#include <QObject>

class ExtractShellDlg;
class TaskExtractShell;

// Ties the shell extraction's option dialog to its task: shows the dialog;
// when the user confirms it (the dialog has stored the options by then),
// warns about supports and drain holes the hollowing may delete, starts the
// task with the picked models and the stored options, and says "Shell
// extraction completed." once each time the scene reports that shells
// replaced their models. A failed extraction is the task's error (code 15)
// and shows no completion.
//
// Used through Singleton<ExtractShellDlgMgr>, on the GUI thread; made after
// the scene front.
class ExtractShellDlgMgr : public QObject, public Singleton<ExtractShellDlgMgr> {
public:
    ExtractShellDlgMgr();

    // The one shell extraction task, made on first use and reused.
    static TaskExtractShell& extractShellTask();

    // Registers the dialog (not owned) and starts the task on its accepted.
    void setOptDlg(ExtractShellDlg* dlg);
    // Runs the registered dialog modally; nothing without one.
    void exec();
    // True when the task was handed over; false when declined or refused
    // (a busy task thread refuses without a message).
    bool startExtractShell();

private:
    ExtractShellDlg* optDlg = nullptr;
};
