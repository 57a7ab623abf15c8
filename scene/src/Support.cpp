#include "graph/Support.h"

#include "graph/Model.h"

namespace graph {

Support::Support(const Support& other) : Object(other), m_aabb(other.m_aabb), m_parent(other.m_parent) {}

void Support::transform(const zrmesh::Matrix4& /*m*/) {}

const zrmesh::AABB& Support::getAABB()
{
    return m_aabb;
}

zrmesh::Rect Support::getProjectionRect(const zrmesh::Matrix4& /*modelView*/, const double* /*projection*/,
                                        const int* /*viewport*/) const
{
    return zrmesh::Rect::invalid;
}

std::vector<support::MeshTypeInfo> Support::getNestMeshList() const
{
    return {};
}

std::shared_ptr<Support> Support::duplicate(const std::shared_ptr<Model>& model,
                                            const std::shared_ptr<Support>& /*joined*/) const
{
    auto copy = std::make_shared<Support>(*this);
    copy->setParentModel(model);
    return copy;
}

void Support::setParentModel(const std::shared_ptr<Model>& model, bool /*attach*/)
{
    m_parent = model;
}

void Support::render(ModelRenderMode /*mode*/, const zrmesh::AABB& /*sceneBox*/, float /*height*/) {}

void Support::renderMesh(const RenderMesh& /*mesh*/) {}

bool Support::pointPick(PickInfo& info, bool& hit, const zrmesh::Ray& /*ray*/)
{
    hit = false;
    info.distance = FLOAT_MAX;
    return false;
}

bool Support::rectanglePick(std::vector<PickInfo>& /*infos*/, bool& whole, const zrmesh::Vector2& /*corner1*/,
                            const zrmesh::Vector2& /*corner2*/, const zrmesh::Matrix4& /*modelView*/,
                            const double* /*projection*/, const int* /*viewport*/)
{
    whole = false;
    return false;
}

} // namespace graph
