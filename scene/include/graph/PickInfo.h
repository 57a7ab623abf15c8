#pragma once

#include <cstdint>
#include <memory>

#include <zrmesh/Triangle.h>
#include <zrmesh/Vector3.h>

#include "graph/GraphTypes.h"

namespace graph {

class Model;
class Support;
class HoleStructure;

// The result of a ray pick, in scene coordinates. A pick that finds nothing
// leaves distance at FLOAT_MAX; callers compare with <, so a tie keeps the
// earlier hit.
struct PickInfo {
    std::shared_ptr<Model> model;
    std::shared_ptr<Support> support;
    std::shared_ptr<HoleStructure> hole;
    zrmesh::Vector3 point;
    // Unit length.
    zrmesh::Vector3 normal;
    zrmesh::Triangle triangle;
    float distance = FLOAT_MAX;
};

// One hit of a ray with a mesh face, in the space of the ray.
struct PickResult {
    // Ray parameter of the hit; always greater than 0.
    float distance = 0.0f;
    uint32_t facet = 0;
    zrmesh::Vector3 point;
    // The normal stored in the mesh for the face.
    zrmesh::Vector3 normal;
};

// Nearest first.
inline bool pickResultComp(const PickResult& a, const PickResult& b)
{
    return a.distance < b.distance;
}

} // namespace graph
