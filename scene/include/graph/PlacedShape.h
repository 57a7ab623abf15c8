#pragma once

#include <zrmesh/Vector3.h>

#include "graph/Color.h"

namespace graph {

// What the gizmo's arc and arrows share: shown or not, a colour and a place
// given as a translation, then turns about x, y and z in degrees.
class PlacedShape {
public:
    void setVisible(bool visible) { m_visible = visible; }
    bool isVisible() const { return m_visible; }
    void setTranslation(const zrmesh::Vector3& translation) { m_translation = translation; }
    const zrmesh::Vector3& translation() const { return m_translation; }
    void setRotation(const zrmesh::Vector3& rotation) { m_rotation = rotation; }
    const zrmesh::Vector3& rotation() const { return m_rotation; }
    void setColor(const Color& color) { m_color = color; }
    const Color& color() const { return m_color; }

protected:
    explicit PlacedShape(bool visible) : m_visible(visible) {}
    ~PlacedShape() = default;
    // Multiplies the current OpenGL matrix by the translation and the turns.
    void applyPlacement() const;

private:
    bool m_visible;
    zrmesh::Vector3 m_translation;
    zrmesh::Vector3 m_rotation;
    Color m_color{1.0f, 1.0f, 1.0f, 1.0f};
};

} // namespace graph
