#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <zrmesh/HalfEdgeMesh.h>
#include <zrmesh/Mesh.h>
#include <zrmesh/Vector3.h>

#include "graph/DentalBaseParam.h"

namespace graph {

// Closes an open dental scan: every open rim of 25 mm or more gets a
// vertical wall down (or up) to a flat plane beyond the scan and a cap on
// that plane; shorter rims stay open. Works on the half-edge mesh of its
// current run, which a new run replaces.
class DentalMakeBase {
public:
    using Loop = std::vector<uint32_t>;

    // Rims shorter than this stay open.
    static constexpr float kMinRimPerimeter = 25.0f;
    // A model stands on a flat base when at least this much of its surface,
    // in mm², lies in its lowest plane: faces facing down within
    // kFlatAngleCos of straight down whose corners all lie within
    // kFlatTolerance (mm) of its lowest point. A point or the cap of a
    // round bottom is no flat base.
    static constexpr float kMinFlatArea = 4.0f;
    static constexpr float kFlatTolerance = 0.01f;
    static constexpr float kFlatAngleCos = 0.999f;

    DentalMakeBase();
    ~DentalMakeBase();
    DentalMakeBase(const DentalMakeBase&) = delete;
    DentalMakeBase& operator=(const DentalMakeBase&) = delete;

    // Builds into result (an empty mesh) the scan in scene coordinates with
    // its bases. False, result left empty, when no rim is long enough. The
    // source mesh is not changed. Centre: the mean of the rims' vertices on
    // the base plane; direction: where the base points (+z or -z).
    bool makeBase(const zrmesh::PlacedMesh& source, const DentalBaseParam& param,
                  std::shared_ptr<zrmesh::Mesh>& result, zrmesh::Vector3& centre, zrmesh::Vector3& direction,
                  bool& smallHolesRemoved);

    // The closed border loops of three or more half-edges, in the order of
    // their lowest-numbered half-edge.
    std::vector<Loop> findHoles() const;
    // The loop from a start half-edge; empty when the walk does not close.
    Loop findHole(uint32_t start, std::vector<char>& visited) const;
    // The first border half-edge leaving the vertex that is not visited.
    uint32_t findNextHoleEdge(uint32_t vertex, const std::vector<char>& visited) const;
    // Drops the loops shorter than the minimum; true when any went.
    bool removeSmallHoles(std::vector<Loop>& loops, float minimum) const;
    // True when the open side is at the top, judged from the volumes of the
    // surface and of the openings against the scene origin.
    bool getHoleDirection(const std::vector<Loop>& loops) const;
    // Wall and cap of one loop at height z, appended to the lists.
    void addBase(const Loop& loop, float z, std::vector<zrmesh::Vector3>& vertices,
                 std::vector<uint32_t>& indices) const;
    static void calcRangeZ(const std::vector<zrmesh::Vector3>& vertices, float& lowest, float& highest);
    // The area of the mesh, placed by its matrix, that lies in its lowest
    // plane (see kMinFlatArea), in mm².
    static float flatBottomArea(const zrmesh::PlacedMesh& mesh);
    static bool standsOnFlatBase(const zrmesh::PlacedMesh& mesh) { return flatBottomArea(mesh) >= kMinFlatArea; }
    zrmesh::Vector3 getBaseCenter(const std::vector<Loop>& loops, float z) const;

    const zrmesh::HalfEdgeMesh* halfEdgeMesh() const { return m_mesh.get(); }

private:
    // The scan's vertices in scene coordinates; the half-edge mesh refers to
    // them until it is compacted into the result.
    std::vector<zrmesh::Vector3> m_work;
    std::unique_ptr<zrmesh::HalfEdgeMesh> m_mesh;
};

} // namespace graph
