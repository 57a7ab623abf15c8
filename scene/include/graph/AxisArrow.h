#pragma once

#include <zrmesh/Vector3.h>

#include "graph/Arrow.h"
#include "graph/Color.h"

namespace graph {

// The arrows of a running move: from the position, one arrow per axis the
// move vector leaves, as long as its component and pointing its way.
class AxisArrow {
public:
    // Order of arrow().
    enum Direction { PLUS_X, MINUS_X, PLUS_Y, MINUS_Y, PLUS_Z, MINUS_Z, COUNT };

    AxisArrow();
    AxisArrow(const AxisArrow&) = delete;
    AxisArrow& operator=(const AxisArrow&) = delete;

    void setPosition(const zrmesh::Vector3& position) { m_position = position; }
    const zrmesh::Vector3& position() const { return m_position; }
    // The arrows follow at the next drawing.
    void setMoveVector(const zrmesh::Vector3& move);
    const zrmesh::Vector3& moveVector() const { return m_move; }
    void show() { m_visible = true; }
    void hide() { m_visible = false; }
    bool isVisible() const { return m_visible; }

    // Colour of the arrows of axis 0 (X), 1 (Y) or 2 (Z).
    const Color& axisColor(int axis) const { return m_colors[axis]; }
    const Arrow& arrow(Direction d) const { return m_arrows[d]; }

    void render();

private:
    zrmesh::Vector3 m_position;
    zrmesh::Vector3 m_move;
    Arrow m_arrows[COUNT];
    Color m_colors[3];
    bool m_visible = false;
    bool m_stale = true;
};

} // namespace graph
