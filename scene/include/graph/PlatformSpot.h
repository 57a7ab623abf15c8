#pragma once

#include <memory>
#include <vector>

#include <zrmesh/Vector2.h>
#include <zrmesh/Vector3.h>

#include "graph/ModelLayout.h"

namespace graph {

class Model;

// The gap kept around models joining the scene, mm.
constexpr float kNewModelSpace = 3.0f;

// The centre nearest the origin for an item of that width and height whose
// footprint keeps at least space (less 0.001 mm) from every obstacle and,
// with a bound, lies inside it; false when no such place exists. Without a
// bound there always is one.
bool nearestFreeSpot(float width, float height, const std::vector<Rectangle>& obstacles, const Rectangle* bound,
                     float space, zrmesh::Vector2& centre);

// Where models joining the scene go. The platform is centred on the origin,
// width x depth; a model stands on it when its footprint (the XY extent of
// allAABB) lies inside it and keeps space from every other footprint.
//
// The models to place go as one block to the free spot nearest the
// platform's centre when the block fits; otherwise one by one, largest
// first, each to its own spot. A model with no room on the platform goes
// beside it, keeping space from the platform's edge and from every model,
// as near the centre as that allows, and is listed in noRoom (input order).
// Returns one move per model to place, in input order; its z takes the
// model's (or the block's) lowest point onto the platform unless keepHeight.
std::vector<zrmesh::Vector3> placeOnPlatform(float width, float depth,
                                             const std::vector<std::shared_ptr<Model>>& placed,
                                             const std::vector<std::shared_ptr<Model>>& toPlace, float space,
                                             bool keepHeight, std::vector<std::shared_ptr<Model>>* noRoom);

} // namespace graph
