#pragma once

#include "back/TaskEdit.h"

// Cuts the models' drain holes into them.
class TaskSplitHole : public TaskEdit {
    Q_OBJECT
public:
    TaskSplitHole();
    void setArgs(const graph::ModelPtrs& models);

protected:
    int edit() override;
};
