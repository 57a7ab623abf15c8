#include "graph/HoleStructure.h"

namespace graph {

void HoleStructure::transform(const zrmesh::Matrix4& /*m*/) {}

std::shared_ptr<HoleStructure> HoleStructure::duplicate(const std::shared_ptr<Model>& model) const
{
    auto copy = std::make_shared<HoleStructure>(*this);
    copy->setParentModel(model);
    return copy;
}

zrmesh::PlacedMesh HoleStructure::getMeshInfo() const
{
    return {nullptr, zrmesh::Matrix4::identity};
}

void HoleStructure::render(ModelRenderMode /*mode*/, const zrmesh::AABB& /*sceneBox*/, float /*upper*/,
                           float /*lower*/)
{
}

void HoleStructure::renderForImage() {}

bool HoleStructure::pointPick(PickInfo& /*info*/, const zrmesh::Ray& /*ray*/)
{
    return false;
}

bool HoleStructure::rectanglePick(const zrmesh::Vector2& /*corner1*/, const zrmesh::Vector2& /*corner2*/,
                                  const zrmesh::Matrix4& /*modelView*/, const double* /*projection*/,
                                  const int* /*viewport*/)
{
    return false;
}

} // namespace graph
