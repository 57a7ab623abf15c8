#pragma once

#include <zrmesh/AABB.h>

namespace graph {

// The box of the selection while the gizmo scales it; the scaling
// read-outs stand on its edges.
class ScaleBox {
public:
    void show() { m_visible = true; }
    void hide() { m_visible = false; }
    bool isVisible() const { return m_visible; }
    void setBox(const zrmesh::AABB& box) { m_box = box; }
    const zrmesh::AABB& box() const { return m_box; }

private:
    bool m_visible = false;
    zrmesh::AABB m_box = zrmesh::AABB::invalid;
};

} // namespace graph
