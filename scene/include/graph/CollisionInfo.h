#pragma once

#include <zrmesh/AABB.h>
#include <zrmesh/Matrix4.h>

#include "graph/Model.h"

namespace graph {

// One model's entry of a collision check, copied by value so the check can
// run away from the GUI thread.
struct CollisionInfo {
    ModelPtr model;
    // The model's own box, without supports.
    zrmesh::AABB box;
    zrmesh::Matrix4 matrix;
    bool collide = false;
};

} // namespace graph
