#include "zrrepair/RepairModel.h"

#include "ModelRepairImpl.h"
#include "RepairLog.h"

namespace zrrepair {

RepairModel::RepairModel() : m_impl(std::make_shared<ModelRepairImpl>()) {}

RepairModel::~RepairModel() = default;

void RepairModel::setMeshPtr(const std::shared_ptr<zrmesh::Mesh>& mesh, bool repairDegenerate)
{
    m_impl->setMeshPtr(mesh, repairDegenerate);
}

void RepairModel::createTopology() { m_impl->createTopology(); }

void RepairModel::clear() { m_impl->clear(); }

std::shared_ptr<zrmesh::Mesh> RepairModel::getMeshPtr() const { return m_impl->repairMesh.mesh; }

bool RepairModel::checkModel(zrmesh::meshCheck_t& check, int checkType, ProgressCallback cb, void* user)
{
    m_impl->checkModel(check, checkType, cb, user);
    setErrLevel(check);
    ZR_LOG("--------setErrLevel-----------\n");
    return check.errLevel != 0;
}

void RepairModel::setErrLevel(zrmesh::meshCheck_t& check)
{
    for (const auto& shellFaces : check.intersectFaces) {
        if (!shellFaces.empty()) {
            check.errLevel = 2;
            return;
        }
    }
    bool anyHole = false;
    for (const zrmesh::hole_t& hole : check.holes) {
        if (hole.type == 1 && hole.points.size() > 3) {
            check.errLevel = 2;
            return;
        }
        anyHole = anyHole || !hole.points.empty();
    }
    if (anyHole || check.errEdgeCount > 0 || !check.overlapFaces.empty() || check.shells.size() > 1) {
        check.errLevel = 1;
        return;
    }
    check.errLevel = check.antiNormals.empty() ? 0 : 1;
}

bool RepairModel::repairAuto(zrmesh::HOLEFIX_MOD mode, float tolerance, int progressBase, ProgressCallback cb,
                             void* user)
{
    return m_impl->repairAuto(mode, tolerance, progressBase, cb, user);
}

bool RepairModel::updateRepairMeshData() { return m_impl->updateRepairMeshData(); }

bool RepairModel::getVertexAdjVertexs(int face, int corner, int& vertex, std::vector<uint32_t>& adj)
{
    return m_impl->getVertexAdjVertexs(face, corner, vertex, adj);
}

bool RepairModel::repairShells(ProgressCallback cb, void* user)
{
    m_impl->fixShell(0.002f, cb, user);
    return m_impl->updateMeshData(nullptr, nullptr);
}

bool RepairModel::repairAllAntiNormals(ProgressCallback cb, void* user)
{
    m_impl->fixAllAntiNormals(cb, user);
    return m_impl->updateMeshData(nullptr, nullptr);
}

bool RepairModel::repairAntiNormals(const std::vector<int>& faces)
{
    m_impl->fixAntiNormals(faces);
    return m_impl->updateMeshData(nullptr, nullptr);
}

bool RepairModel::repairStitch(ProgressCallback cb, void* user)
{
    m_impl->fixStitch(cb, user);
    return m_impl->updateMeshData(nullptr, nullptr);
}

bool RepairModel::repairHole(const std::vector<int>& holes, zrmesh::HOLEFIX_MOD mode)
{
    m_impl->fixHole(holes, mode);
    return m_impl->updateMeshData(nullptr, nullptr);
}

bool RepairModel::repairAllHole(zrmesh::HOLEFIX_MOD mode, ProgressCallback cb, void* user)
{
    m_impl->fixAllHole(mode, cb, user);
    return m_impl->updateMeshData(cb, user);
}

bool RepairModel::repairIntersectFace(bool deleteAll, ProgressCallback cb, void* user)
{
    const bool fixed = m_impl->fixIntersectFace(deleteAll, cb, user);
    const bool written = m_impl->updateMeshData(nullptr, nullptr);
    return fixed && written;
}

} // namespace zrrepair
