/*
 * Finds faulty mesh models, repairs copies of their meshes and later puts the copies into the
 * models. repair() walks the list, repairModel() works on one copy and returns it with its fault
 * counts, and apply() is the step that changes the model. Check state 1 means faults and 2 means
 * none; other values count as untested, and modelHasErrors() then runs the edge test and stores
 * the answer, unless a test is already pending. Faults are counted either from a check record or
 * from the half-edges alone.
 */
#include "RepairBridge.h"

#include <zrmesh/HalfEdgeMesh.h>
#include <zrrepair/MeshCheck.h>
#include <zrrepair/RepairModel.h>

#include "graph/PublicFunc.h"

namespace graph {

namespace {

// A check or a repair pass each take one sixth of a model's share.
constexpr int kStages = 6;
// Three checks with progress and three passes make the six stages of kStages; with more passes the
// range would run beyond the model's share.
constexpr int kMaxPasses = 3;
// What the automatic repair is run with: small holes by least area, its
// stitching tolerance in mm, progress values 5 to 80 of a pass.
constexpr zrmesh::HOLEFIX_MOD kHoleFill = zrmesh::HOLEFIX_MINAREA;
constexpr float kTolerance = 0.0025f;
constexpr int kProgressBase = 1;
constexpr int kCheckType = 0;

} // namespace

void RepairProgress::report(int percent) const
{
    if (callback) {
        // With a range of 30 to 35, 50 percent gives 30 + 250 / 100 = 32.
        callback(begin + (percent * (end - begin)) / 100, user);
    }
}

std::vector<RepairResult> RepairBridge::repair(const ModelPtrs& models, RepairProgress& progress,
                                               ProcessCB stageCallback, void* stageUser)
{
    std::vector<RepairResult> results;
    if (models.empty()) {
        return results;
    }
    // Integer division: three models get 33 each, so the total can stop short of 100. The empty
    // list is turned away above, or this would divide by zero.
    const int share = 100 / static_cast<int>(models.size());
    progress.begin = 0;
    progress.end = share;
    for (const ModelPtr& model : models) {
        MeshModelPtr mesh = PublicFunc::modelToMeshModel(model);
        // Anything else keeps the range where it is.
        if (!mesh || !mesh->getModelMesh()) {
            continue;
        }
        results.push_back(repairModel(mesh, share, progress, stageCallback, stageUser));
    }
    return results;
}

RepairResult RepairBridge::repairModel(const MeshModelPtr& model, int share, RepairProgress& progress,
                                       ProcessCB stageCallback, void* stageUser)
{
    RepairResult result;
    result.model = model;
    // Whoever else holds the model's mesh keeps it unrepaired.
    result.mesh = std::make_shared<zrmesh::Mesh>(*model->getModelMesh());

    const int first = progress.begin;
    // A share of 33 gives steps of 5: the first model's stages run 0 to 5, 5 to 10 and so on up to
    // 30.
    const int step = (progress.end - first) / kStages;
    progress.end = first + step;
    auto nextStage = [&]() {
        progress.begin = progress.end;
        progress.end += step;
    };
    {
        zrrepair::RepairModel repair;
        repair.clear();
        repair.setMeshPtr(result.mesh, true);
        zrmesh::meshCheck_t check;
        bool faults = repair.checkModel(check, kCheckType, stageCallback, stageUser);
        result.report.found = checkFaults(check);
        // The check's own verdict drives the loop, not the counts, so a mesh it finds no faults in
        // gets no pass.
        for (int pass = 1; faults && pass <= kMaxPasses; ++pass) {
            nextStage();
            repair.repairAuto(kHoleFill, kTolerance, kProgressBase, stageCallback, stageUser);
            if (pass < kMaxPasses) {
                nextStage();
                faults = repair.checkModel(check, kCheckType, stageCallback, stageUser);
            } else {
                // The verdict on the last pass reports no progress.
                faults = repair.checkModel(check, kCheckType, nullptr, nullptr);
            }
        }
        repair.updateRepairMeshData();
        result.faultsRemain = faults;
        // After a last check without faults the counts are zeroed whatever the record lists.
        // fromCheck is then set by hand, because a default MeshFaults did not come through
        // checkFaults().
        result.report.left = faults ? checkFaults(check) : MeshFaults{};
        result.report.left.fromCheck = true;
        result.report.faultsRemain = faults;
    }
    result.mesh->updateBoundingBox();
    // Set even when faults remain, which keeps errorModels() from listing the model again.
    result.mesh->m_fixed = true;
    // Jumps to the end of the six stages, also when the loop stopped early. With a step of 5 from
    // 0 the next model starts at 30 and its range ends at 63.
    progress.begin = first + kStages * step;
    progress.end = progress.begin + share;
    return result;
}

void RepairBridge::apply(RepairResult& result)
{
    // The mesh is moved on to the model and result.mesh is null afterwards, so a result is to be
    // applied once.
    MeshModel& model = *result.model;
    model.setModelMesh(result.mesh);
    // Held here too, the mesh would look shared and the render update would
    // rebuild a copy of it.
    result.mesh.reset();
    model.updateMesh();
    model.setMeshCheckState(result.faultsRemain ? 1 : 2);
    model.setMeshFaults(result.report.left);
    model.setRepairReport(result.report);
    model.clearErrorEdges();
    model.calcVolume();
}

MeshFaults RepairBridge::edgeFaults(const zrmesh::HalfEdgeMesh& halfEdges)
{
    MeshFaults faults;
    const std::vector<zrmesh::HalfEdgeMesh::HalfEdge>& edges = halfEdges.halfEdges();
    auto runs = [&](uint32_t from, uint32_t to) {
        int n = 0;
        for (uint32_t h : halfEdges.outgoing(from)) {
            n += edges[h].vertex == to;
        }
        return n;
    };
    const size_t vertices = halfEdges.vertices().size();
    for (size_t v = 0; v < vertices; ++v) {
        const uint32_t from = static_cast<uint32_t>(v);
        const std::vector<uint32_t>& out = halfEdges.outgoing(from);
        for (size_t i = 0; i < out.size(); ++i) {
            const zrmesh::HalfEdgeMesh::HalfEdge& he = edges[out[i]];
            if (he.vertex == zrmesh::HalfEdgeMesh::none) {
                continue;
            }
            // An edge run twice the same way: a neighbour facing the other
            // way, or a third face on the edge; counted at its first run.
            bool first = true;
            // Counts the edge itself too, so 1 means no repeat. If two faces both run from 3 to 7,
            // same is 2 at both, first holds at the earlier one and wrongEdges rises by 1.
            int same = 0;
            for (size_t j = 0; j < out.size(); ++j) {
                if (edges[out[j]].vertex == he.vertex) {
                    ++same;
                    first = first && j >= i;
                }
            }
            if (first && same > 1) {
                ++faults.wrongEdges;
            }
            // Only an edge with no other face on it borders a hole.
            if (he.pair == zrmesh::HalfEdgeMesh::none && same == 1 && runs(he.vertex, from) == 0) {
                // A lone triangle ends with three of these.
                ++faults.openEdges;
            }
        }
    }
    return faults;
}

MeshFaults RepairBridge::checkFaults(const zrmesh::meshCheck_t& check)
{
    // wrongEdges keeps its default here; edgeFaults() is what counts it.
    MeshFaults faults;
    faults.fromCheck = true;
    faults.openEdges = check.errEdgeCount;
    for (const zrmesh::hole_t& hole : check.holes) {
        if (hole.points.empty()) {
            continue;
        }
        if (hole.type == 1) {
            ++faults.holes;
        } else if (hole.type == 2) {
            ++faults.gaps;
        } else {
            ++faults.openBorders;
        }
    }
    for (const std::vector<int32_t>& region : check.antiNormals) {
        faults.flippedFaces += static_cast<int>(region.size());
    }
    for (const zrmesh::shell_t& shell : check.shells) {
        if (shell.isNoise || shell.faceCount == 1) {
            ++faults.strayShells;
        }
    }
    for (const std::vector<zrmesh::intersectface_t>& shell : check.intersectFaces) {
        faults.intersectingFaces += static_cast<int>(shell.size());
    }
    faults.degenerateFaces = static_cast<int>(check.delFaces.size());
    return faults;
}

bool RepairBridge::meshHasErrors(const zrmesh::Mesh& mesh)
{
    const zrmesh::HalfEdgeMesh halfEdges(mesh.m_vertices, mesh.m_indices);
    return !halfEdges.isClosedAndOriented();
}

bool RepairBridge::modelHasErrors(const ModelPtr& model)
{
    MeshModelPtr mesh = PublicFunc::modelToMeshModel(model);
    if (!mesh) {
        return false;
    }
    if (mesh->meshCheckState() == 1 || mesh->meshCheckState() == 2) {
        return mesh->meshCheckState() == 1;
    }
    // The load's own test is still running: no second one here.
    if (mesh->meshCheckPending()) {
        // Nothing is stored, so a later call can still give the tested answer.
        return false;
    }
    // Without a mesh there is nothing to count, and the model is stored as having no faults.
    bool errors = false;
    if (const std::shared_ptr<zrmesh::Mesh>& m = mesh->getModelMesh()) {
        const MeshFaults faults = edgeFaults(zrmesh::HalfEdgeMesh(m->m_vertices, m->m_indices));
        mesh->setMeshFaults(faults);
        errors = faults.any();
    }
    mesh->setMeshCheckState(errors ? 1 : 2);
    return errors;
}

bool RepairBridge::isFixed(const ModelPtr& model)
{
    MeshModelPtr mesh = PublicFunc::modelToMeshModel(model);
    if (!mesh) {
        return true;
    }
    // A mesh model that holds no mesh counts as not fixed.
    return mesh->getModelMesh() && mesh->getModelMesh()->m_fixed;
}

void RepairBridge::errorModels(const ModelPtrs& scene, ModelPtrs& out)
{
    out.reserve(out.size() + scene.size());
    for (const ModelPtr& model : scene) {
        MeshModelPtr mesh = PublicFunc::modelToMeshModel(model);
        // Goes by the stored state: an untested model is left out rather than tested here.
        if (mesh && mesh->meshCheckState() == 1 && !(mesh->getModelMesh() && mesh->getModelMesh()->m_fixed)) {
            out.push_back(model);
        }
    }
}

MeshFaults countEdgeFaults(const zrmesh::HalfEdgeMesh& halfEdges)
{
    return RepairBridge::edgeFaults(halfEdges);
}

} // namespace graph
