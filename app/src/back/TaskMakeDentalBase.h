#pragma once

#include "back/TaskEdit.h"
#include "back/ToolCfg.h"

// Closes dental scans with a base; it reports no progress of its own
// before the scene does.
class TaskMakeDentalBase : public TaskEdit {
    Q_OBJECT
public:
    TaskMakeDentalBase();
    void setArgs(const graph::ModelPtrs& models, CfgDentalBase cfg);

protected:
    int edit() override;

private:
    graph::DentalBaseParam m_param;
};
