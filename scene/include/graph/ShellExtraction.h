#pragma once

#include <support/SimpleHollowParam.h>

#include "graph/Model.h"
#include "graph/ProcessCB.h"

namespace graph {

// Hollows each model on the task thread: appends, in input order, a new
// mesh model made of the model's mesh and its inner shell at the requested
// wall thickness; a model that is not a mesh model is appended itself. The
// hollowing of model i of n reports within its share of 0..100 and the
// operation reports 100 (i + 1) / n after it. Returns 0; the scene is not
// touched. Exceptions pass to the caller, the output keeping what was
// appended before.
int extractShellModel(const ModelPtrs& models, ModelPtrs& out, const support::SimpleHollowParam& param,
                      ProcessCB callback, void* user);

} // namespace graph
