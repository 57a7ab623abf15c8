#pragma once

#include <memory>

#include <zrmesh/Matrix4.h>
#include <zrmesh/Mesh.h>
#include <zrmesh/Vector3.h>

#include "graph/RenderMesh.h"

namespace graph {

class Model;

// The pin marker that stands on the point under the cursor during facet
// picking, pointing along the surface normal there; visible while it stands
// on a model. The pin mesh has its tip at the origin and runs along +Z.
class DrawingPin {
public:
    DrawingPin() = default;
    DrawingPin(const DrawingPin&) = delete;
    DrawingPin& operator=(const DrawingPin&) = delete;

    // Compiles the mesh, so the view's context must be current.
    void setMesh(const std::shared_ptr<zrmesh::Mesh>& mesh) { m_mesh.setMesh(mesh); }
    const std::shared_ptr<zrmesh::Mesh>& mesh() const { return m_mesh.mesh(); }

    // Null hides the pin; position and direction stay.
    void setModel(const std::shared_ptr<Model>& model) { m_model = model; }
    const std::shared_ptr<Model>& model() const { return m_model; }
    bool isVisible() const { return m_model != nullptr; }

    // Stands the pin at the position, its +Z turned onto the direction, on
    // the model.
    void update(const zrmesh::Vector3& position, const zrmesh::Vector3& direction,
                const std::shared_ptr<Model>& model);
    const zrmesh::Vector3& position() const { return m_position; }
    const zrmesh::Vector3& direction() const { return m_direction; }
    // These two leave the placement as it was.
    void setPosition(const zrmesh::Vector3& position) { m_position = position; }
    void setDirection(const zrmesh::Vector3& direction) { m_direction = direction; }
    // Placement of the pin mesh in the scene.
    const zrmesh::Matrix4& transform() const { return m_transform; }

    // Nothing without a model or a mesh.
    void render() const;

private:
    zrmesh::Vector3 m_position;
    zrmesh::Vector3 m_direction = zrmesh::Vector3::unitZ;
    zrmesh::Matrix4 m_transform;
    RenderMesh m_mesh;
    std::shared_ptr<Model> m_model;
};

} // namespace graph
