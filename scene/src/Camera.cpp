/*
 * Holds a position, target and up vector, and rebuilds the look-at matrix at construction and
 * whenever the position is set.
 */
#include "graph/Camera.h"

namespace graph {

Camera::Camera(const zrmesh::Vector3& position, const zrmesh::Vector3& target, const zrmesh::Vector3& up)
    : m_position(position), m_target(target), m_up(up)
{
    m_viewMatrix.lookAt(m_position, m_target, m_up);
}

void Camera::setPosition(const zrmesh::Vector3& position)
{
    m_position = position;
    m_viewMatrix.lookAt(m_position, m_target, m_up);
}

} // namespace graph
