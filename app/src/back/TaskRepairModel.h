/*
 * Declares the repair task, whose models are set before it runs.
 */
#pragma once

#include "back/TaskEdit.h"

// Repairs the models' meshes.
class TaskRepairModel : public TaskEdit {
    Q_OBJECT
public:
    TaskRepairModel();
    void setModelList(const graph::ModelPtrs& models);

protected:
    int edit() override;
};
