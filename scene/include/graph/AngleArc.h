#pragma once

#include "graph/PlacedShape.h"

namespace graph {

// The filled arc of the angle swept by a ring drag: a fan in its own z = 0
// plane from angle 0 to the degree, turned about x, then y, then z.
class AngleShape : public PlacedShape {
public:
    explicit AngleShape(double radius = 0.0);

    // Stored when it differs by more than 0.001; a radius must be positive,
    // so anything else is ignored.
    void setRadius(double radius);
    double radius() const { return m_radius; }
    // The signed sweep in degrees.
    void setDegree(double degree);
    double degree() const { return m_degree; }

    void render() const;

private:
    double m_radius;
    double m_degree = 0.0;
};

} // namespace graph
