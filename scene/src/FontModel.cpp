#include "graph/FontModel.h"

namespace graph {

void FontModel::transform(const zrmesh::Matrix4& /*m*/) {}

} // namespace graph
