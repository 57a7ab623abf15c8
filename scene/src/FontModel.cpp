#include "graph/FontModel.h"

namespace graph {

void FontModel::transform(const zrmesh::Matrix4& /*m*/) {}

void FontModel::render(float /*alpha*/) {}

} // namespace graph
