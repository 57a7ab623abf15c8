#pragma once

#include <vector>

#include <zrmesh/Vector3.h>

#include "graph/DentalBaseParam.h"
#include "graph/Model.h"
#include "graph/ProcessCB.h"

namespace graph {

// Closes each chosen dental scan with a base (DentalMakeBase), on the task
// thread. For every mesh model that got one, appends the source model, the
// new model (scene coordinates, identity matrices, repaired, named after
// the source's display name with its sequence), the base centre and
// direction, and whether short rims were left open (error state 1 then,
// else 2). SLC models, models whose mesh is already repaired and scans
// without a long enough rim are left out of every output. The source
// models and meshes are not changed. Returns 0; the callback is not called.
// Exceptions (out of memory above all) pass to the caller, which maps them
// to codes; the outputs then hold the models finished before.
int generateDentalBase(const ModelPtrs& models, ModelPtrs& oldModels, ModelPtrs& newModels,
                       std::vector<zrmesh::Vector3>& centres, std::vector<zrmesh::Vector3>& directions,
                       std::vector<bool>& openFlags, const DentalBaseParam& param, ProcessCB callback, void* user);

} // namespace graph
