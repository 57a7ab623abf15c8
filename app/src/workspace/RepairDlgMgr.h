#pragma once

#include "back/TaskRepairModel.h"

#include <QObject>

// Repairs given models on the task thread (the main window's repair action,
// the dental base flow) and tells the user of every successful repair, also
// of those started from a repair tip, once it exists: what each model's
// repair mended, or that its check found no problem. GUI thread only,
// through Singleton<RepairDlgMgr>.
class RepairDlgMgr : public QObject {
public:
    RepairDlgMgr();

    // False, with the waiting message, while the task thread is busy.
    bool repairModels(const graph::ModelPtrs& models);

private:
    void onModelRepaired();

    TaskRepairModel m_repairTask;
};
