#pragma once

#include <cstdint>
#include <set>
#include <vector>

#include "zrmesh/Vector3.h"

namespace zrmesh {

// The bore search behind Mesh::findHoles: fills the hole faces and the
// common hole axis of a mesh and returns whether it succeeded.
bool searchMeshHoles(const std::vector<Vector3>& vertices, const std::vector<uint32_t>& indices,
                     std::set<int32_t>& holeFaces, Vector3& holeAxis);

} // namespace zrmesh
