#pragma once

#include "back/TaskMakeDentalBase.h"

#include <QObject>

#include <vector>

class DentalBaseOptDlg;

// The dental base flow: the options dialog, the question before supports
// and drain holes are thrown away, the generation on the task thread and
// the outcome, with the models whose base left small holes offered for
// repair. GUI thread only, through Singleton<DentalBaseDlgMgr>.
class DentalBaseDlgMgr : public QObject {
public:
    DentalBaseDlgMgr();

    // The main window's dialog (not owned); its OK starts the generation.
    void setOptDlg(DentalBaseOptDlg* dlg);
    // Runs the dialog modally; nothing without one.
    void exec();
    // True when the task was handed to the task thread; false when the user
    // declined or a task already runs (then silently).
    bool startDentalBase();
    // The based models (each already in the scene in place of its source)
    // and whether each still needs repair.
    void onDentalBaseGenerated(const graph::ModelPtrs& models, const std::vector<bool>& repairFlags);

private:
    DentalBaseOptDlg* m_dlg = nullptr;
    // The models of the last request, to tell why those left alone got no
    // base.
    graph::ModelPtrs m_asked;
    TaskMakeDentalBase m_task;
};
