#pragma once

// The benchmark's model and tool: a sphere of about a million triangles and
// a drain-hole cylinder through its floor.

#include <memory>

#include "boolean_shapes.h"

namespace zrbench {

// The model: a 20 mm ball of 998,000 triangles standing on the platform.
inline std::shared_ptr<zrmesh::Mesh> benchModel()
{
    return zrtest::makeSphere(10.0f, 1000, 500, zrmesh::Vector3(0.0f, 0.0f, 10.0f));
}

// The tool: a 2 mm drain hole from below the platform 5 mm up into the ball,
// off its axis so that it crosses the sphere's triangles at a slant.
inline std::shared_ptr<zrmesh::Mesh> benchDrainHole()
{
    return zrtest::makeCylinder(1.0f, -1.0f, 5.0f, 32, 3.0f, 1.0f);
}

} // namespace zrbench
