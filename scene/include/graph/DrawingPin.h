#pragma once

#include <memory>

#include <zrmesh/Mesh.h>
#include <zrmesh/Vector3.h>

namespace graph {

class Model;

// The pin marker that stands on the point under the cursor during facet
// picking; visible while it stands on a model.
class DrawingPin {
public:
    DrawingPin() = default;
    DrawingPin(const DrawingPin&) = delete;
    DrawingPin& operator=(const DrawingPin&) = delete;

    void setMesh(const std::shared_ptr<zrmesh::Mesh>& mesh) { m_mesh = mesh; }
    const std::shared_ptr<zrmesh::Mesh>& mesh() const { return m_mesh; }

    void setModel(const std::shared_ptr<Model>& model) { m_model = model; }
    const std::shared_ptr<Model>& model() const { return m_model; }
    bool isVisible() const { return m_model != nullptr; }

    // Stands the pin at the position, pointing along the direction, on the model.
    void update(const zrmesh::Vector3& position, const zrmesh::Vector3& direction,
                const std::shared_ptr<Model>& model)
    {
        m_position = position;
        m_direction = direction;
        m_model = model;
    }
    const zrmesh::Vector3& position() const { return m_position; }
    const zrmesh::Vector3& direction() const { return m_direction; }
    void render() {}

private:
    std::shared_ptr<zrmesh::Mesh> m_mesh;
    std::shared_ptr<Model> m_model;
    zrmesh::Vector3 m_position;
    zrmesh::Vector3 m_direction = zrmesh::Vector3::unitZ;
};

} // namespace graph
