/*
 * Scales models about one fixed point, the middle of the underside of the group's box, so that the
 * group grows upwards and outwards from where it stands.
 */
#include "graph/ScaleCommandBase.h"

#include <cassert>

#include "graph/PublicFunc.h"

namespace graph {

ScaleCommandBase::ScaleCommandBase(const std::vector<ModelPtr>& models_) : Command(false, false), models(models_)
{
    ScaleCommandBase::update();
}

void ScaleCommandBase::update()
{
    const zrmesh::AABB box = PublicFunc::getModelAABB(models, true);
    const zrmesh::Vector3 centre = box.getCenter();
    m_base = zrmesh::Vector3(centre.x, centre.y, box.min.z);
    // The extent as of the last update(); scaling the models afterwards does not refresh it.
    m_size = box.getSize();
}

void ScaleCommandBase::scale(const ModelPtr& model, const zrmesh::Vector3& factors)
{
    assert(model);
    model->scale(factors, SCALE_GIVEN_POINT, m_base);
}

void ScaleCommandBase::setScale(const ModelPtr& model, const zrmesh::Vector3& factors)
{
    assert(model);
    model->setScale(factors, SCALE_GIVEN_POINT, m_base);
}

} // namespace graph
