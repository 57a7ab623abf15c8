#pragma once

#include "KitTypes.h"
#include "zrmesh/ZeroAreaFaces.h"

namespace ivkit {

// Whether the triangle has area, by exact predicates: a sliver (its corners
// on one line) or a collapsed face (two corners at one place) has none.
zrmesh::FaceShape faceShape(const Vec3& a, const Vec3& b, const Vec3& c);

} // namespace ivkit
