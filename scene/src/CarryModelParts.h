#pragma once

#include <zrmesh/Matrix4.h>

#include "graph/Model.h"

namespace graph {

// Moves a model's supports, holes and raft, which live in scene
// coordinates, by the matrix: they follow a placement set on the model
// directly.
inline void carryModelParts(const ModelPtr& model, const zrmesh::Matrix4& m)
{
    for (const SupportPtr& support : model->supports()) {
        support->transform(m);
    }
    for (const HoleStructurePtr& hole : model->holes()) {
        hole->transform(m);
    }
    if (const SupportRaftPtr& raft = model->supportRaft()) {
        raft->transform(m);
    }
    model->needUpdateAllAABB();
}

} // namespace graph
