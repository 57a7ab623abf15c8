#include "graph/SlcModel.h"

namespace graph {

void SlcModel::render(ModelRenderMode /*mode*/, const zrmesh::AABB& /*sceneBox*/, float /*upper*/,
                      float /*lower*/)
{
}

bool SlcModel::pointPick(PickInfo& /*info*/, const zrmesh::Ray& /*ray*/, float /*upper*/, float /*lower*/)
{
    return false;
}

bool SlcModel::rectanglePick(const zrmesh::Vector2& /*corner1*/, const zrmesh::Vector2& /*corner2*/,
                             const zrmesh::Matrix4& /*modelView*/, const double* /*projection*/,
                             const int* /*viewport*/)
{
    return false;
}

zrmesh::Vector3 SlcModel::modelCenter() const
{
    return zrmesh::Vector3::zero;
}

} // namespace graph
