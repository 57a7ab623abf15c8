/*
 * Rotates a model about its box centre, then shifts it vertically until the anchor point lies at z
 * = 0.
 */
#include "graph/ModelOrientationCommand.h"

#include <cassert>

#include "graph/Scene.h"
#include "graph/Singleton.h"

namespace graph {

ModelOrientationCommand::ModelOrientationCommand(const ModelPtr& model, const zrmesh::Vector3& axis, float angle,
                                                 const zrmesh::Vector3& anchor)
    : Command(false, false), m_model(model), m_axis(axis), m_angle(angle), m_anchor(anchor)
{
    if (m_model) {
        // Fixed once, so undo and redo turn about the same point.
        m_pivot = m_model->aabb().getCenter();
    }
}

void ModelOrientationCommand::start()
{
    assert(m_model);
    // Held in model coordinates so the anchor can be found again after the turn. If it ends at z
    // 12, the drop is -12.
    const zrmesh::Vector3 local = m_model->fullTransformedMatrix().inverse() * m_anchor;
    m_model->rotate(m_axis, m_angle, ROTATE_GIVEN_POINT, m_pivot, false);
    const float z = (m_model->fullTransformedMatrix() * local).z;
    m_drop = zrmesh::Vector3(0.0f, 0.0f, -z);
    m_model->translate(m_drop, true);
}

void ModelOrientationCommand::cancel()
{
    Singleton<Scene>::instance()->showPickedFacet(false);
    // Undone in reverse order, because the pivot belongs to the position before the drop.
    m_model->translate(-m_drop, true);
    m_model->rotate(m_axis, -m_angle, ROTATE_GIVEN_POINT, m_pivot, false);
}

} // namespace graph
