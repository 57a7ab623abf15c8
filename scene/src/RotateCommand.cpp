#include "graph/RotateCommand.h"

#include "graph/PublicFunc.h"

namespace graph {

RotateCommand::RotateCommand(const std::vector<ModelPtr>& models_, const zrmesh::Vector3& axis_, float angle_,
                             bool layOnPlatform_)
    : Command(true, true), models(models_), axis(axis_), angle(angle_), layOnPlatform(layOnPlatform_),
      m_pivot(PublicFunc::getModelAABB(models_, true).getCenter())
{
}

void RotateCommand::start()
{
    for (const ModelPtr& model : models) {
        model->rotate(axis, angle, ROTATE_GIVEN_POINT, m_pivot);
    }
    m_drop = 0.0f;
    if (layOnPlatform && !models.empty()) {
        m_drop = PublicFunc::getModelAABB(models, true).min.z;
        for (const ModelPtr& model : models) {
            model->translate(zrmesh::Vector3(0.0f, 0.0f, -m_drop));
        }
    }
}

void RotateCommand::cancel()
{
    if (m_drop != 0.0f) {
        for (const ModelPtr& model : models) {
            model->translate(zrmesh::Vector3(0.0f, 0.0f, m_drop));
        }
        m_drop = 0.0f;
    }
    for (const ModelPtr& model : models) {
        model->rotate(axis, -angle, ROTATE_GIVEN_POINT, m_pivot);
    }
}

} // namespace graph
