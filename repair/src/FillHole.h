#pragma once

#include <cstdint>
#include <list>
#include <vector>

#include "Face.h"
#include "RepairMesh.h"
#include "zrmesh/Vector3.h"
#include "zrrepair/MeshCheck.h"

namespace zrrepair {

// One corner of a hole loop.
struct _s_holeEdge {
    // Front generation that made the corner: 0 for the loop as first built.
    int32_t waveId = 0;
    int32_t vertexId = -1;
    // The boundary edge from this corner to the next one, and the one live
    // face of the hole's shell on it.
    int32_t edgeId = -1;
    int32_t faceId = -1;
    // Inner angle of the loop at the corner, radians.
    float angle = 0.0f;
    zrmesh::Vector3 normal;
    zrmesh::Vector3 laplacian;
    bool convex = false;
    // The advancing front tried the corner and set it aside.
    bool done = false;
};

// A ring of corners: the corner after the last is the first.
using HoleLoop = std::list<_s_holeEdge>;

// (largest dihedral angle, total area) of a triangulation; compared in that
// order, smaller is better.
struct HoleWeight {
    float angle = 0.0f;
    float area = 0.0f;
};

// Closes the holes of type 1 of a check. Made for one fillAllHole call on
// the repair mesh, whose faces it appends with full topology.
class FillHole {
public:
    std::vector<HoleLoop> holeLoops;
    std::vector<int32_t> holeShellIds;
    // A copy of every face added, in order.
    std::vector<Face> newFaces;
    RepairMesh* repairMesh = nullptr;
    // Vertices below this id existed before filling.
    int32_t vertexCountAtStart = 0;
    std::vector<_s_holeEdge*> frontOrder;
    int32_t frontCursor = 0;

    // Throws std::out_of_range for a hole vertex that names no vertex.
    FillHole(RepairMesh* mesh, const std::vector<zrmesh::hole_t>& holes);

    // A loop per hole of type 1 whose every edge has exactly one live face
    // of the hole's shell, turned so that new faces agree with that face.
    void createHoleEdgeDoubleList(const std::vector<zrmesh::hole_t>& holes);
    // Returns the number of loops filled.
    uint32_t fillAllHole(zrmesh::HOLEFIX_MOD method, bool refine);
    uint32_t triangulateHoles(zrmesh::HOLEFIX_MOD method);
    // Adds the face (a, b, c) to the mesh and returns its id.
    int32_t addNewFace(int32_t a, int32_t b, int32_t c, int32_t shellId, _s_holeEdge* corner, bool front);

    // Minimum-area triangulation: smallest largest dihedral angle first,
    // then smallest area.
    bool fillHoleMinArea(HoleLoop& loop, int32_t shellId);
    // weight and split are n x n tables, row i column j at i * n + j.
    void minAreaAndDihedral(const std::vector<_s_holeEdge>& corners, std::vector<int32_t>& split,
                            std::vector<HoleWeight>& weight) const;
    HoleWeight calWeight(const std::vector<_s_holeEdge>& corners, const std::vector<int32_t>& split, int32_t i,
                         int32_t m, int32_t j) const;
    // Angle between the triangles (a, b, c) and (b, a, d) across a-b: 0 when
    // they continue each other in one plane, pi when folded flat.
    static float getDihedralAngle(const zrmesh::Vector3& a, const zrmesh::Vector3& b, const zrmesh::Vector3& c,
                                  const zrmesh::Vector3& d);
    bool trianleHoleMinArea(const std::vector<_s_holeEdge>& corners, int32_t shellId,
                            const std::vector<int32_t>& split, int32_t i, int32_t j);
    // p lies in the triangle within 0.005; false for a degenerate triangle.
    static bool isPntInTriangle(const zrmesh::Vector3& p, const zrmesh::Vector3& a, const zrmesh::Vector3& b,
                                const zrmesh::Vector3& c);

    // Advancing front for loops of other than 3 or 4 corners; true when the
    // loop was closed. False when it stalled, or ran into its step bound,
    // with corners left; the faces added so far stay.
    bool fillHoleAFM(HoleLoop& loop, int32_t shellId);
    // Smooths the vertices the advancing front made.
    void refineNewAddFace();

    // Corner fields of c, with p before it and n after it in the ring.
    void calAdjAngle(const _s_holeEdge& p, _s_holeEdge& c, const _s_holeEdge& n) const;
    void calHolePntConvex(_s_holeEdge& c, const _s_holeEdge& p, const _s_holeEdge& n) const;
    zrmesh::Vector3 getLapacianCoord(_s_holeEdge& c, const _s_holeEdge& p, const _s_holeEdge& n) const;
    void calVertexNormalAngleAverage(_s_holeEdge& c, const _s_holeEdge& p, const _s_holeEdge& n) const;
    // The next candidate corner; loop.end() when none is left.
    HoleLoop::iterator getAdvanceFrontPnt(HoleLoop& loop);
    // Where a wide corner's new vertex goes.
    zrmesh::Vector3 genNewPnt1(const HoleLoop& loop, const _s_holeEdge& c, const _s_holeEdge& p,
                               const _s_holeEdge& n) const;
    // True when another border edge of the loop crosses the triangle
    // (c, p, n) projected into the plane through point with that normal.
    bool isProjectInvalid(const HoleLoop& loop, const _s_holeEdge& c, const _s_holeEdge& p, const _s_holeEdge& n,
                          const zrmesh::Vector3& point, const zrmesh::Vector3& normal) const;
    // The new vertex at x, the faces (p, c, x) and (c, n, x), and the new
    // corner in place of c.
    void insert2face(HoleLoop& loop, int32_t shellId, HoleLoop::iterator at, _s_holeEdge& p, const _s_holeEdge& n,
                     const zrmesh::Vector3& x);
    // Removes the corner at the position, puts the new one in its place
    // when count is 1, and refreshes the corners round it.
    void updateHoleList(HoleLoop& loop, HoleLoop::iterator at, int32_t count, const _s_holeEdge& corner);
    // Moves the vertex towards the weighted mean of its neighbours.
    void adjustVertPos(int32_t vertex, float keep);

    // The step lines of the advancing front go to standard output when set.
    bool debugLines = false;
    // Steps one loop of the advancing front may take; 0 sets it from the
    // loop's size.
    int64_t stepLimit = 0;

private:
    const zrmesh::Vector3& position(int32_t vertex) const;
};

} // namespace zrrepair
