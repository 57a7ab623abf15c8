/*
 * Builds a temporary MeshHole over the caller's arrays and outputs and returns what its findHoles
 * reports.
 */
#include "MeshHoleSearch.h"

#include "zrmesh/MeshHole.h"

namespace zrmesh {

bool searchMeshHoles(const std::vector<Vector3>& vertices, const std::vector<uint32_t>& indices,
                     std::set<int32_t>& holeFaces, Vector3& holeAxis)
{
    MeshHole hole(vertices, indices, holeFaces, holeAxis);
    return hole.findHoles();
}

} // namespace zrmesh
