#pragma once

#include <cstdint>
#include <vector>

#include "zrmesh/HalfEdgeMesh.h"
#include "zrmesh/Plane.h"
#include "zrmesh/Vector3.h"

namespace zrmesh {

// Finds the plane a model can be laid flat on: the largest flat region of
// its surface that the whole model lies behind. Works on the half-edge
// topology of the mesh and one unit normal per facet (indexed by facet).
class MeshLevel {
public:
    static constexpr uint32_t none = 0xFFFFFFFFu;

    // One flat region: its plane and the summed area of its facets (mm^2).
    struct PlaneInfo {
        Plane plane;
        float area;
    };

    // Runs the four steps; on success writes the plane into `plane` and
    // returns true, otherwise leaves it unchanged and returns false (also
    // when there are fewer normals than facets).
    static bool getLevelPlane(const HalfEdgeMesh& mesh, const std::vector<Vector3>& normals, Plane& plane);

    // Grows one region per live facet not yet taken, joining neighbours
    // whose normal is within 0.99999 of the seed facet's normal.
    static void getPlanes(const HalfEdgeMesh& mesh, const std::vector<Vector3>& normals,
                          std::vector<PlaneInfo>& planes);
    // Drops regions below max(0.2 %, min(1 %, 25 mm^2)) of the total area.
    static void selLargePlanes(std::vector<PlaneInfo>& planes);
    // Joins coplanar regions, sorts by decreasing area, drops empty ones.
    static void mergePlanes(std::vector<PlaneInfo>& planes);
    // Weights straight-down regions by 1.5, orders the candidates and
    // returns the index of the first one no vertex lies more than 0.005 in
    // front of (none when no region qualifies).
    static uint32_t findLevelPlane(const HalfEdgeMesh& mesh, std::vector<PlaneInfo>& planes);
};

} // namespace zrmesh
