#pragma once

#include "back/TaskEdit.h"

#include <memory>
#include <utility>

// Trims the models with the eraser's solid.
class TaskEraseModel : public TaskEdit {
    Q_OBJECT
public:
    TaskEraseModel();
    // The eraser mesh is kept until the next setArgs.
    void setArgs(const graph::EraserParam& param, const graph::ModelPtrs& models,
                 const std::pair<std::shared_ptr<zrmesh::Mesh>, zrmesh::Matrix4>& brush);

protected:
    int edit() override;

private:
    graph::EraserParam m_param;
    std::pair<std::shared_ptr<zrmesh::Mesh>, zrmesh::Matrix4> m_brush;
};
