/*
 * Turns a group of models about the centre of their common box and, when asked, drops the group
 * onto z = 0; cancel() takes both steps back in reverse order.
 */
#include "graph/RotateCommand.h"

#include "graph/PublicFunc.h"

namespace graph {

RotateCommand::RotateCommand(const std::vector<ModelPtr>& models_, const zrmesh::Vector3& axis_, float angle_,
                             bool layOnPlatform_)
    : RotateCommandBase(models_), axis(axis_), angle(angle_), layOnPlatform(layOnPlatform_)
{
}

void RotateCommand::start()
{
    for (const ModelPtr& model : models) {
        rotate(model, axis, angle);
    }
    if (!layOnPlatform || models.empty()) {
        return;
    }
    // The drop is measured once, after the first turn, and reused on a redo so that cancel() lifts
    // by the same amount: a lowest point at z = 3 gives a drop of 3.
    if (m_firstStart) {
        m_drop = PublicFunc::getModelAABB(models, true).min.z;
        m_firstStart = false;
    }
    for (const ModelPtr& model : models) {
        model->translate(zrmesh::Vector3(0.0f, 0.0f, -m_drop), true);
    }
}

void RotateCommand::cancel()
{
    if (layOnPlatform && !m_firstStart) {
        for (const ModelPtr& model : models) {
            model->translate(zrmesh::Vector3(0.0f, 0.0f, m_drop), true);
        }
    }
    for (const ModelPtr& model : models) {
        rotate(model, axis, -angle);
    }
}

} // namespace graph
