#pragma once

#include <memory>

#include <zrmesh/Triangle.h>

namespace graph {

class MeshModel;

// The picked facet of a model, outlined while the user lays a face flat.
class VisualTriangle {
public:
    VisualTriangle() = default;
    explicit VisualTriangle(const zrmesh::Triangle& triangle) : m_triangle(triangle) {}

    void setTriangle(const zrmesh::Triangle& triangle) { m_triangle = triangle; }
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
