#pragma once

#include <memory>

#include <zrmesh/Mesh.h>

namespace graph {

// A drawable mesh; its OpenGL lists live in the mesh and are shared by
// every renderer of it.
class RenderMesh {
public:
    RenderMesh() = default;
    explicit RenderMesh(const std::shared_ptr<zrmesh::Mesh>& mesh) : m_mesh(mesh) {}

    void setMesh(const std::shared_ptr<zrmesh::Mesh>& mesh) { m_mesh = mesh; }
    const std::shared_ptr<zrmesh::Mesh>& mesh() const { return m_mesh; }

private:
    std::shared_ptr<zrmesh::Mesh> m_mesh;
};

} // namespace graph
