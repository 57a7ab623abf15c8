#pragma once

#include <memory>
#include <vector>

#include <zrmesh/Mesh.h>

#include "graph/MeshFaults.h"

#include "graph/GraphTypes.h"
#include "graph/MeshModel.h"
#include "graph/Model.h"

namespace zrmesh {
class HalfEdgeMesh;
struct meshCheck_t;
} // namespace zrmesh

namespace graph {

// The part of the whole 0..100 that the current repair stage may use, and
// the caller's callback.
struct RepairProgress {
    int begin = 0;
    int end = 0;
    ProcessCB callback = nullptr;
    void* user = nullptr;

    // A stage's own percent within [begin, end], truncated toward zero.
    void report(int percent) const;
};

// A repaired copy of a model's mesh, waiting to be put into the model.
struct RepairResult {
    MeshModelPtr model;
    // Marked repaired, box up to date.
    std::shared_ptr<zrmesh::Mesh> mesh;
    bool faultsRemain = false;
    RepairReport report;
};

// Hands mesh models to the mesh repair and keeps track of which are in
// error. The repair itself only reads the models: its results go in later,
// on the thread that draws them.
class RepairBridge {
public:
    // Checks every mesh model of the list and repairs it in up to three
    // automatic passes (check, pass, check, pass, check, pass, check), each
    // model on a deep copy of its mesh. Each model gets 100 / (list size)
    // of the progress, split into six stages; the progress record is moved
    // on per stage and stageCallback (with stageUser) is what the repair
    // module reports through. Exceptions are the caller's.
    static std::vector<RepairResult> repair(const ModelPtrs& models, RepairProgress& progress,
                                            ProcessCB stageCallback, void* stageUser);
    // The repaired mesh, the error state, no error edges and the volume.
    static void apply(RepairResult& result);

    // True when the mesh is not closed and consistently oriented.
    static bool meshHasErrors(const zrmesh::Mesh& mesh);
    // The edges of the closedness test that fail it; none for a closed,
    // consistently oriented mesh.
    static MeshFaults edgeFaults(const zrmesh::HalfEdgeMesh& halfEdges);
    // What a check record lists, counted.
    static MeshFaults checkFaults(const zrmesh::meshCheck_t& check);
    // For a mesh model: its known state, or the test (stored) when untested.
    static bool modelHasErrors(const ModelPtr& model);
    // Not a mesh model, or its mesh went through the repair.
    static bool isFixed(const ModelPtr& model);
    // Appends the mesh models of the scene in error and not repaired.
    static void errorModels(const ModelPtrs& scene, ModelPtrs& out);

private:
    static RepairResult repairModel(const MeshModelPtr& model, int share, RepairProgress& progress,
                                    ProcessCB stageCallback, void* stageUser);
};

} // namespace graph
