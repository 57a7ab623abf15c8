#pragma once

#include "back/TaskEdit.h"
#include "back/ToolCfg.h"

// Hollows the models: each is replaced by its shell of the wall thickness.
// A model that gets no inner shell is a failure, and nothing is replaced.
class TaskExtractShell : public TaskEdit {
    Q_OBJECT
public:
    TaskExtractShell();
    void setArgs(const graph::ModelPtrs& models, const CfgExtractShell& cfg);

protected:
    int edit() override;

private:
    CfgExtractShell m_cfg;
};
