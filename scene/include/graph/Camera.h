#pragma once

#include <zrmesh/Matrix4.h>
#include <zrmesh/Vector3.h>

namespace graph {

// The scene's eye; the view matrix follows every change of position.
class Camera {
public:
    Camera(const zrmesh::Vector3& position, const zrmesh::Vector3& target, const zrmesh::Vector3& up);

    // Keeps target and up.
    void setPosition(const zrmesh::Vector3& position);
    const zrmesh::Vector3& position() const { return m_position; }
    const zrmesh::Vector3& target() const { return m_target; }
    const zrmesh::Vector3& up() const { return m_up; }

    void setNear(double nearDistance) { m_near = nearDistance; }
    void setFar(double farDistance) { m_far = farDistance; }
    double getNear() const { return m_near; }
    double getFar() const { return m_far; }

    const zrmesh::Matrix4& getViewMatrix() const { return m_viewMatrix; }

private:
    double m_near = 1.0;
    // Set before first use.
    double m_far = -1.0;
    zrmesh::Vector3 m_position;
    zrmesh::Vector3 m_target;
    zrmesh::Vector3 m_up;
    zrmesh::Matrix4 m_viewMatrix;
};

} // namespace graph
