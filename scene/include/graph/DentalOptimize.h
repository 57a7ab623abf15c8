#pragma once

#include <cstdint>
#include <vector>

#include <zrmesh/HalfEdgeMesh.h>

namespace graph {

// Cleaning of an open dental scan before its base is built: stray pieces
// beside the scan go, and the open rims are smoothed by bridging corners
// with new triangles. No vertex ever moves. Angles are in degrees.
//
// A loop is a closed list of border half-edges in walking order; a corner is
// a pair a (X -> Y), b (Y -> Z) of consecutive ones.
class DentalOptimize {
public:
    using Loop = std::vector<uint32_t>;
    // One half-edge per facet of a group of facets joined across edges.
    using Part = std::vector<uint32_t>;

    // Removes every part of under 1% of the largest part's area.
    static void removeIsolatedFacets(zrmesh::HalfEdgeMesh& mesh);
    // The parts that reach a border; closed pieces belong to none.
    static std::vector<Part> getFacetParts(const zrmesh::HalfEdgeMesh& mesh);

    // Bridges the narrowest notches while they stay nearly flat with their
    // neighbours. The loop is rewritten; one of under four stays as it is.
    static void smoothConcaveEdges(zrmesh::HalfEdgeMesh& mesh, Loop& loop);
    // Bridges corners that are sharp seen from above and concave on the
    // surface, the flattest first.
    static void smoothXySharpEdges(zrmesh::HalfEdgeMesh& mesh, Loop& loop);

    // The candidate bridge measured against a's facet (side true) or b's:
    // the angle between the two, the candidate's angle at X (or Z), and how
    // far the candidate leaves that facet's plane as a tetrahedron volume.
    // A zero-length normal gives the largest float as dihedral angle.
    static void estimateFacets(const zrmesh::HalfEdgeMesh& mesh, uint32_t a, uint32_t b, bool side, float& dihedral,
                               float& cornerAngle, float& volume);
    // Score of a concave corner: lower is better, the largest float forbids.
    static float estimateFacets(const zrmesh::HalfEdgeMesh& mesh, uint32_t a, uint32_t b, float volumeLimit);
    // Score of a sharp corner.
    static float estimateFacets(const zrmesh::HalfEdgeMesh& mesh, uint32_t a, uint32_t b);

    // The gap in the surface at Y; 360 when another rim is met first.
    static float getEdgeAngle(const zrmesh::HalfEdgeMesh& mesh, uint32_t a, uint32_t b);
    // The angle at Y seen from above.
    static float getEdgeXyAngle(const zrmesh::HalfEdgeMesh& mesh, uint32_t a, uint32_t b);
    // Bridging would leave the surface about Y folded inwards.
    static bool isInsideOutFacets(const zrmesh::HalfEdgeMesh& mesh, uint32_t a, uint32_t b);

    // Sum of the distances between consecutive targets, last to first.
    static float loopPerimeter(const zrmesh::HalfEdgeMesh& mesh, const Loop& loop);
};

} // namespace graph
