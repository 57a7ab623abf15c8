#pragma once

#include <vector>

#include "graph/Model.h"
#include "graph/ProcessCB.h"

namespace graph {

// Cuts each model's drain holes into its mesh with the boolean kit, on the
// task thread. out gets one list per input model, at its index: the new
// mesh model (scene coordinates, identity matrices, the old pure name and
// sequence through the scene's naming, copies of the supports and raft, no
// holes or labels), or the model itself when it has no holes. Returns 3 at
// once when a union or the difference fails or gives no mesh (no kit
// loaded included): the lists of the models done stay filled, the others
// empty. Otherwise 0. Exceptions pass to the caller.
int splitModelHoles(const ModelPtrs& models, std::vector<ModelPtrs>& out, ProcessCB callback, void* user);

// The new models of the lists, in order.
ModelPtrs splitHoleResults(const std::vector<ModelPtrs>& lists);

} // namespace graph
