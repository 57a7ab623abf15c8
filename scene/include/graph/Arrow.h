#pragma once

#include "graph/PlacedShape.h"

class GLUquadric;

namespace graph {

// One arrow of the move gizmo: a line along its local +z with a cone of
// 2 mm at the tip, turned about x, then y, then z (degrees).
class Arrow : public PlacedShape {
public:
    Arrow() : PlacedShape(true) {}
    Arrow(const Arrow&) = delete;
    Arrow& operator=(const Arrow&) = delete;
    ~Arrow();

    void setLength(float length) { m_length = length; }
    float length() const { return m_length; }

    // Unlit, in its colour.
    void render();

    static constexpr float kHeadLength = 2.0f;
    static constexpr float kHeadRadius = 1.0f;

private:
    float m_length = 1.0f;
    // Made at the first drawing.
    GLUquadric* m_quadric = nullptr;
};

} // namespace graph
