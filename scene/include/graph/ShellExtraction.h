#pragma once

#include <support/SimpleHollowParam.h>

#include "graph/Model.h"
#include "graph/ProcessCB.h"

namespace graph {

// Result of extractShellModel when a mesh model gets no shell.
constexpr int kNoShell = 4;

// Hollows each model on the task thread: appends, in input order, a new
// mesh model made of the model's mesh and its inner shell at the requested
// wall thickness; a model that is not a mesh model is appended itself. The
// hollowing of model i of n reports within its share of 0..100 and the
// operation reports 100 (i + 1) / n after it. The scene and the given models
// are never changed. Results:
//   0         every mesh model got its shell;
//   kNoShell  a mesh model got none (no mesh, too thin for the wall, a
//             refused precision): the operation stops there, with a line on
//             standard output naming the model, and out keeps only what was
//             appended before it, never a copy of the model without a cavity.
// Exceptions pass to the caller, out keeping what was appended before; the
// edit manager turns them into 2 (out of memory), 3 (a runtime or other
// standard exception) and 1 (anything else).
int extractShellModel(const ModelPtrs& models, ModelPtrs& out, const support::SimpleHollowParam& param,
                      ProcessCB callback, void* user);

} // namespace graph
