/*
 * Passes what setArgs stored to eraseModel; a run empties the model list but keeps the brush and
 * parameters, so setArgs must come before each run.
 */
#include "back/TaskEraseModel.h"

#include "back/Singleton.h"

TaskEraseModel::TaskEraseModel() : TaskEdit(137, 14, 358) {}

void TaskEraseModel::setArgs(const graph::EraserParam& param, const graph::ModelPtrs& models,
                             const std::pair<std::shared_ptr<zrmesh::Mesh>, zrmesh::Matrix4>& brush)
{
    m_param = param;
    m_models = models;
    m_brush = brush;
}

int TaskEraseModel::edit()
{
    return Singleton<GraphMgr>::instance()->eraseModel(m_models, m_brush, m_param, &TaskBase::updateCall, this);
}
