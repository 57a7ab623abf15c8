#pragma once

#include <memory>

#include <zrmesh/Triangle.h>
#include <zrmesh/Vector3.h>

namespace graph {

class MeshModel;

// The picked facet of a model, outlined while the user lays a face flat.
class VisualTriangle {
public:
    VisualTriangle() = default;
    explicit VisualTriangle(const zrmesh::Triangle& triangle) : m_triangle(triangle) {}
    // The normal follows from the corners.
    VisualTriangle(const zrmesh::Vector3& p0, const zrmesh::Vector3& p1, const zrmesh::Vector3& p2)
        : m_triangle(p0, p1, p2)
    {
    }
    VisualTriangle(const zrmesh::Vector3& normal, const zrmesh::Vector3& p0, const zrmesh::Vector3& p1,
                   const zrmesh::Vector3& p2)
        : m_triangle(normal, p0, p1, p2)
    {
    }

    void setTriangle(const zrmesh::Triangle& triangle) { m_triangle = triangle; }
    // Recomputes the normal.
    void setTriangle(const zrmesh::Vector3& p0, const zrmesh::Vector3& p1, const zrmesh::Vector3& p2);
    const zrmesh::Triangle& triangle() const { return m_triangle; }

    void show() { m_visible = true; }
    void hide() { m_visible = false; }
    bool isVisible() const { return m_visible; }

    void setModel(const std::shared_ptr<MeshModel>& model) { m_model = model; }
    const std::shared_ptr<MeshModel>& model() const { return m_model; }

    // A red outline through the corners (scene coordinates); nothing when hidden.
    void render() const;

private:
    zrmesh::Triangle m_triangle;
    bool m_visible = true;
    std::shared_ptr<MeshModel> m_model;
};

} // namespace graph
