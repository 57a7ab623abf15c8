/*
 * Turns a model about a fixed pivot and then moves it vertically so that its lowest point lies at
 * z = 0; cancelling undoes the move first and the turn second.
 */
#include "graph/LevelModelCommand.h"

#include <cassert>

namespace graph {

LevelModelCommand::LevelModelCommand(const ModelPtr& model, const zrmesh::Vector3& axis, float angle)
    : Command(false, false), m_model(model), m_axis(axis), m_angle(angle)
{
    assert(model);
    // Taken before the turn, because the box centre can shift with it and cancel needs the same
    // pivot.
    m_pivot = m_model->allAABB().getCenter();
}

void LevelModelCommand::start()
{
    if (!m_model) {
        return;
    }
    m_model->rotate(m_axis, m_angle, ROTATE_GIVEN_POINT, m_pivot, false);
    // Measured after the turn: a lowest point at -3 gives a lift of 3.
    m_drop = zrmesh::Vector3(0.0f, 0.0f, -m_model->allAABB().min.z);
    m_model->translate(m_drop, true);
}

void LevelModelCommand::cancel()
{
    if (!m_model) {
        return;
    }
    m_model->translate(-m_drop, true);
    m_model->rotate(m_axis, -m_angle, ROTATE_GIVEN_POINT, m_pivot, false);
}

} // namespace graph
