#pragma once

#include <memory>

#include "graph/Model.h"

namespace graph {

// An opened project: its models in the order of the file, not yet in the scene.
struct Project {
    ModelPtrs models;
};

using ProjectPtr = std::shared_ptr<Project>;

} // namespace graph
