#pragma once

#include <utility>
#include <vector>

#include <zrmesh/Matrix4.h>

#include "graph/Model.h"

namespace graph {

// A model with the matrix a layout computed for it.
using ModelMatrixPair = std::pair<ModelPtr, zrmesh::Matrix4>;
using ModelMatrixPairs = std::vector<ModelMatrixPair>;

} // namespace graph
