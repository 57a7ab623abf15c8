#include "graph/SupportRaft.h"

namespace graph {

void SupportRaft::transform(const zrmesh::Matrix4& /*m*/) {}

} // namespace graph
