#include "graph/Support.h"

namespace graph {

void Support::transform(const zrmesh::Matrix4& /*m*/) {}

} // namespace graph
