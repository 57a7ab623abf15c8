#pragma once

#include "back/TaskEdit.h"

// Cuts the models with the scene's cut plane as it was at setArgs (GUI
// thread); the flag keeps the parts where they are.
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
