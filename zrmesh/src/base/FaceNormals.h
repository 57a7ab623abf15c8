#pragma once

#include <cstdint>
#include <vector>

#include "zrmesh/Vector3.h"

namespace zrmesh {

// Replaces normals by one entry per complete triangle of indices:
// (v[b] - v[a]) x (v[c] - v[a]), normalised when its length is above 0.
void computeFaceNormals(const std::vector<Vector3>& vertices, const std::vector<uint32_t>& indices,
                        std::vector<Vector3>& normals);

} // namespace zrmesh
