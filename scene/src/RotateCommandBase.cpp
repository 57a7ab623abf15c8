/*
 * Gives rotation commands one fixed pivot, the centre of the group's box, so that turning by the
 * opposite angle retraces the first turn.
 */
#include "graph/RotateCommandBase.h"

#include <cassert>

#include "graph/PublicFunc.h"

namespace graph {

RotateCommandBase::RotateCommandBase(const std::vector<ModelPtr>& models_) : Command(false, false), models(models_)
{
    RotateCommandBase::update();
}

RotateCommandBase::RotateCommandBase(const ModelPtr& model)
    : Command(false, false), models{model}, m_centre(model->aabb().getCenter())
{
}

// Calling this between a turn and its undo could move the pivot.
void RotateCommandBase::update()
{
    m_centre = PublicFunc::getModelAABB(models, true).getCenter();
}

void RotateCommandBase::rotate(const ModelPtr& model, const zrmesh::Vector3& axis, float angle)
{
    assert(model);
    model->rotate(axis, angle, ROTATE_GIVEN_POINT, m_centre, false);
}

} // namespace graph
