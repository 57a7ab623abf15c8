#pragma once

#include <memory>

#include <zrmesh/Mesh.h>
#include <zrmesh/Plane.h>

#include "graph/MeshFaults.h"

namespace graph {

// What the load's test of a mesh found: whether it is closed and
// consistently oriented, its edge faults, and the level plane. Made on the
// task thread after the model was shown; the GUI thread puts it into the
// models of that mesh.
struct MeshCheck {
    // The mesh tested; the verdict goes to no model holding another.
    std::shared_ptr<const zrmesh::Mesh> mesh;
    bool error = false;
    MeshFaults faults;
    // A plane found that does not already face straight down.
    bool storePlane = false;
    zrmesh::Plane plane;
};

} // namespace graph
