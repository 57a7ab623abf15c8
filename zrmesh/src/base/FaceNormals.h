#pragma once

#include <cstdint>
#include <vector>

#include "zrmesh/Vector3.h"

namespace zrmesh {

// (b - a) x (c - a), normalised when its length is above 0.
inline Vector3 faceNormal(const Vector3& a, const Vector3& b, const Vector3& c)
{
    Vector3 n = (b - a).crossProduct(c - a);
    n.normalise();
    return n;
}

// Replaces normals by one entry per complete triangle of indices: its
// faceNormal.
void computeFaceNormals(const std::vector<Vector3>& vertices, const std::vector<uint32_t>& indices,
                        std::vector<Vector3>& normals);

} // namespace zrmesh
