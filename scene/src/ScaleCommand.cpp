#include "graph/ScaleCommand.h"

#include "graph/PublicFunc.h"

namespace graph {
namespace {

zrmesh::Vector3 basePivot(const std::vector<ModelPtr>& models)
{
    const zrmesh::AABB box = PublicFunc::getModelAABB(models, true);
    const zrmesh::Vector3 centre = box.getCenter();
    return zrmesh::Vector3(centre.x, centre.y, box.min.z);
}

} // namespace

ScaleCommand::ScaleCommand(const std::vector<ModelPtr>& models_, const zrmesh::Vector3& factors_)
    : Command(true, true), models(models_), factors(factors_), m_pivot(basePivot(models_))
{
}

void ScaleCommand::start()
{
    for (const ModelPtr& model : models) {
        model->scale(factors, SCALE_GIVEN_POINT, m_pivot);
    }
}

void ScaleCommand::cancel()
{
    // A zero factor cannot be undone; the gizmo never gives one.
    const zrmesh::Vector3 inverse(factors.x != 0.0f ? 1.0f / factors.x : 1.0f,
                                  factors.y != 0.0f ? 1.0f / factors.y : 1.0f,
                                  factors.z != 0.0f ? 1.0f / factors.z : 1.0f);
    for (const ModelPtr& model : models) {
        model->scale(inverse, SCALE_GIVEN_POINT, m_pivot);
    }
}

} // namespace graph
