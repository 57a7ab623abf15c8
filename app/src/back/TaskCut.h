#pragma once

#include "back/TaskEdit.h"

// Cuts the models with the scene's cut plane; the flag keeps the parts
// where they are.
class TaskCut : public TaskEdit {
    Q_OBJECT
public:
    TaskCut();
    void setArgs(const graph::ModelPtrs& models, bool keepPos);

protected:
    int edit() override;

private:
    bool m_keepPos = false;
};
