/*
 * Passes the calls of the public model class on to its ModelRepairImpl and decides by face count
 * whether a job runs on the calling thread or may use the pool. A check fills the result and then
 * grades it with an error level. The single repairs run one fix on the repair mesh and then call
 * updateMeshData within the same job, so both steps run under the same choice of threads.
 */
#include "zrrepair/RepairModel.h"

#include <type_traits>

#include "ModelRepairImpl.h"
#include "RepairLog.h"
#include "zrmesh/Parallel.h"

namespace zrrepair {

namespace {

// Below this many faces a whole check or repair takes a few tens of
// milliseconds on one thread; waking the pool for each of its passes costs
// more CPU than it saves (twice the CPU at 34 000 faces), and on a busy
// machine no less time.
constexpr size_t kOnCallerBelow = size_t(1) << 16;

// Runs the job and returns its result: 65535 faces stay on the calling thread, 65536 may use the
// pool. The result type needs a default constructor and assignment, because the small case fills
// it from inside a lambda.
template <typename Job>
auto sized(size_t faces, Job job) -> decltype(job())
{
    using Result = decltype(job());
    if (faces >= kOnCallerBelow) {
        return job();
    }
    // A void job has no result to hold in a variable, so it needs its own branch.
    if constexpr (std::is_void_v<Result>) {
        zrmesh::runOnCaller(job);
    } else {
        Result result{};
        zrmesh::runOnCaller([&] { result = job(); });
        return result;
    }
}

// The count is read once before the job starts, so faces added along the way do not change the
// choice. Faces marked as deleted still count while they are in the list.
template <typename Job>
auto onMesh(const ModelRepairImpl& impl, Job job) -> decltype(job())
{
    return sized(impl.repairMesh.faces.size(), job);
}

} // namespace

RepairModel::RepairModel() : m_impl(std::make_shared<ModelRepairImpl>()) {}

RepairModel::~RepairModel() = default;

void RepairModel::setMeshPtr(const std::shared_ptr<zrmesh::Mesh>& mesh, bool repairDegenerate)
{
    // Sized by the incoming mesh, because the repair mesh still holds the previous faces at this
    // point. A null mesh counts as 0 faces and is still passed on.
    sized(mesh ? mesh->faceCount() : 0, [&] { m_impl->setMeshPtr(mesh, repairDegenerate); });
}

void RepairModel::createTopology()
{
    onMesh(*m_impl, [&] { m_impl->createTopology(); });
}

void RepairModel::clear() { m_impl->clear(); }

std::shared_ptr<zrmesh::Mesh> RepairModel::getMeshPtr() const { return m_impl->repairMesh.mesh; }

// Returns true when the check found something, not when it succeeded.
bool RepairModel::checkModel(zrmesh::meshCheck_t& check, int checkType, ProgressCallback cb, void* user)
{
    onMesh(*m_impl, [&] { m_impl->checkModel(check, checkType, cb, user); });
    setErrLevel(check);
    ZR_LOG("--------setErrLevel-----------\n");
    return check.errLevel != 0;
}

// Level 2 is given for intersecting faces in any shell or a large hole of type 1, level 1 for any
// other finding, and 0 for none. The level 2 tests come first because the first match returns.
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
        // A type 1 hole with 4 points gives level 2, one with 3 points only level 1.
        if (hole.type == 1 && hole.points.size() > 3) {
            check.errLevel = 2;
            return;
        }
        // Only noted, since a later hole may still raise the level to 2.
        anyHole = anyHole || !hole.points.empty();
    }
    // One shell is the normal case, so only a second one counts.
    if (anyHole || check.errEdgeCount > 0 || !check.overlapFaces.empty() || check.shells.size() > 1) {
        check.errLevel = 1;
        return;
    }
    check.errLevel = check.antiNormals.empty() ? 0 : 1;
}

bool RepairModel::repairAuto(zrmesh::HOLEFIX_MOD mode, float tolerance, int progressBase, ProgressCallback cb,
                             void* user)
{
    return onMesh(*m_impl, [&] { return m_impl->repairAuto(mode, tolerance, progressBase, cb, user); });
}

bool RepairModel::updateRepairMeshData()
{
    return onMesh(*m_impl, [&] { return m_impl->updateRepairMeshData(); });
}

bool RepairModel::getVertexAdjVertexs(int face, int corner, int& vertex, std::vector<uint32_t>& adj)
{
    return m_impl->getVertexAdjVertexs(face, corner, vertex, adj);
}

// The returned value is that of updateMeshData alone, as in the repairs below except
// repairIntersectFace.
bool RepairModel::repairShells(ProgressCallback cb, void* user)
{
    return onMesh(*m_impl, [&] {
        m_impl->fixShell(0.002f, cb, user);
        return m_impl->updateMeshData(nullptr, nullptr);
    });
}

bool RepairModel::repairAllAntiNormals(ProgressCallback cb, void* user)
{
    return onMesh(*m_impl, [&] {
        m_impl->fixAllAntiNormals(cb, user);
        return m_impl->updateMeshData(nullptr, nullptr);
    });
}

bool RepairModel::repairAntiNormals(const std::vector<int>& faces)
{
    return onMesh(*m_impl, [&] {
        m_impl->fixAntiNormals(faces);
        return m_impl->updateMeshData(nullptr, nullptr);
    });
}

bool RepairModel::repairStitch(ProgressCallback cb, void* user)
{
    return onMesh(*m_impl, [&] {
        m_impl->fixStitch(cb, user);
        return m_impl->updateMeshData(nullptr, nullptr);
    });
}

bool RepairModel::repairHole(const std::vector<int>& holes, zrmesh::HOLEFIX_MOD mode)
{
    return onMesh(*m_impl, [&] {
        m_impl->fixHole(holes, mode);
        return m_impl->updateMeshData(nullptr, nullptr);
    });
}

bool RepairModel::repairAllHole(zrmesh::HOLEFIX_MOD mode, ProgressCallback cb, void* user)
{
    return onMesh(*m_impl, [&] {
        m_impl->fixAllHole(mode, cb, user);
        // Here the callback also goes to the update, so it may be called after the fix has ended.
        return m_impl->updateMeshData(cb, user);
    });
}

bool RepairModel::repairIntersectFace(bool deleteAll, ProgressCallback cb, void* user)
{
    return onMesh(*m_impl, [&] {
        const bool fixed = m_impl->fixIntersectFace(deleteAll, cb, user);
        // A statement of its own, so the update runs even when the fix returned false; placed
        // directly behind && it would be skipped.
        const bool written = m_impl->updateMeshData(nullptr, nullptr);
        return fixed && written;
    });
}

} // namespace zrrepair
