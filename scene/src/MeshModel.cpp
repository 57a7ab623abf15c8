#include "graph/MeshModel.h"

#include <cmath>
#include <vector>

#include "graph/PublicFunc.h"

namespace graph {

MeshModel::MeshModel(const std::shared_ptr<zrmesh::Mesh>& mesh) : m_mesh(mesh)
{
    needUpdateAABB();
}

MeshModel::MeshModel(const MeshModel& other)
    : Model(other),
      m_steepShown(other.m_steepShown),
      m_steepSin(other.m_steepSin),
      m_meshCheckState(other.m_meshCheckState),
      m_displayMode(other.m_displayMode),
      m_mesh(other.m_mesh)
{
}

MeshModel::~MeshModel() = default;

void MeshModel::render(ModelRenderMode /*mode*/, const zrmesh::AABB& /*sceneBox*/, float /*upper*/,
                       float /*lower*/)
{
}

const zrmesh::AABB& MeshModel::aabb() const
{
    if (m_boxStale) {
        m_aabb = m_mesh ? PublicFunc::calcAABB(m_mesh->m_vertices, fullTransformedMatrix()) : zrmesh::AABB::invalid;
        m_boxStale = false;
    }
    return m_aabb;
}

std::string MeshModel::name() const
{
    if (m_sequence == 0) {
        return pureName();
    }
    return pureName() + "(" + std::to_string(m_sequence) + ")";
}

std::string MeshModel::pureName() const
{
    return m_mesh ? m_mesh->m_name : std::string();
}

void MeshModel::setName(const std::string& name)
{
    if (m_mesh) {
        m_mesh->m_name = name;
    }
}

bool MeshModel::pointPick(PickInfo& info, const zrmesh::Ray& ray, float upper, float lower)
{
    zrmesh::Matrix4 full = fullTransformedMatrix();
    zrmesh::Ray local = PublicFunc::transformRay(ray, full.inverse());
    std::vector<PickResult> hits;
    if (!PublicFunc::pointPick(m_mesh, local, hits)) {
        return false;
    }
    for (const PickResult& hit : hits) {
        zrmesh::Vector3 p = full * hit.point;
        if (p.z < lower - 0.01f || p.z > upper + 0.01f) {
            continue;
        }
        info.support.reset();
        info.distance = hit.distance;
        info.point = p;
        info.normal = PublicFunc::getNormalMatrix(full) * hit.normal;
        info.normal.normalise();
        info.triangle = m_mesh->getTriangle(static_cast<int>(hit.facet));
        info.triangle.transform(full);
        return true;
    }
    return false;
}

bool MeshModel::rectanglePick(const zrmesh::Vector2& corner1, const zrmesh::Vector2& corner2,
                              const zrmesh::Matrix4& modelView, const double* projection, const int* viewport)
{
    return PublicFunc::rectanglePick(m_mesh, modelView * fullTransformedMatrix(), projection, viewport, corner1,
                                     corner2);
}

void MeshModel::calcVolume()
{
    m_volume = m_mesh ? std::fabs(m_mesh->calcVolume()) : 0.0f;
}

zrmesh::Vector3 MeshModel::modelCenter() const
{
    return m_mesh ? m_mesh->m_boundingBox.getCenter() : zrmesh::Vector3::zero;
}

void MeshModel::showSteep(bool show)
{
    if (m_steepShown != show) {
        m_steepShown = show;
        needUpdate();
    }
}

void MeshModel::setDisplayMode(DisplayMode mode)
{
    if (m_displayMode != mode) {
        m_displayMode = mode;
        needUpdate();
    }
}

void MeshModel::setModelMesh(const std::shared_ptr<zrmesh::Mesh>& mesh)
{
    if (mesh == m_mesh) {
        return;
    }
    m_mesh = mesh;
    needUpdateAABB();
}

} // namespace graph
