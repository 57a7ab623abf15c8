#include "graph/HoleStructure.h"

namespace graph {

void HoleStructure::transform(const zrmesh::Matrix4& /*m*/) {}

} // namespace graph
