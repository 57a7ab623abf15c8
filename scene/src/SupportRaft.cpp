#include "graph/SupportRaft.h"

#include <vector>

#include "graph/Model.h"
#include "graph/PublicFunc.h"

namespace graph {

SupportRaft::SupportRaft(const SupportRaft& other)
    : Object(other), m_height(other.m_height), m_matrix(other.m_matrix), m_mesh(other.m_mesh), m_aabb(other.m_aabb)
{
}

void SupportRaft::transform(const zrmesh::Matrix4& m)
{
    m_matrix = m * m_matrix;
    m_boxStale = true;
    needResave();
}

void SupportRaft::needResave()
{
    setDirtyFlag();
    if (auto owner = m_model.lock()) {
        owner->setDirtyFlag();
    }
}

void SupportRaft::setMesh(const std::shared_ptr<zrmesh::Mesh>& mesh)
{
    m_mesh = mesh;
    m_boxStale = true;
}

const zrmesh::AABB& SupportRaft::aabb() const
{
    if (m_boxStale) {
        if (m_mesh) {
            m_aabb = PublicFunc::calcAABB(m_mesh->m_vertices, m_matrix);
        }
        m_boxStale = false;
    }
    return m_aabb;
}

std::shared_ptr<SupportRaft> SupportRaft::duplicate(const std::shared_ptr<Model>& model) const
{
    auto copy = std::make_shared<SupportRaft>(*this);
    copy->setModel(model);
    return copy;
}

void SupportRaft::render(ModelRenderMode /*mode*/, const Color& /*color*/, const zrmesh::AABB& /*sceneBox*/,
                         float /*upper*/, float /*lower*/)
{
}

bool SupportRaft::pointPick(PickInfo& info, const zrmesh::Ray& ray)
{
    if (!m_mesh) {
        return false;
    }
    info.distance = FLOAT_MAX;
    zrmesh::Matrix4 inverse = m_matrix.inverse();
    std::vector<PickResult> hits;
    if (!PublicFunc::pointPick(m_mesh, PublicFunc::transformRay(ray, inverse), hits)) {
        return false;
    }
    const PickResult& hit = hits.front();
    info.model.reset();
    info.point = m_matrix * hit.point;
    info.normal = PublicFunc::getNormalMatrix(m_matrix) * hit.normal;
    if (info.normal.length() > 0.0f) {
        info.normal.normalise();
    }
    info.triangle = m_mesh->getTriangle(static_cast<int>(hit.facet));
    info.triangle.transform(m_matrix);
    return true;
}

} // namespace graph
