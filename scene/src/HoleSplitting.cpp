/*
 * Cuts the holes of each model out of its mesh and hands back the results as one list per input
 * model. The hole bodies of a model are first united into a single tool, which is then subtracted
 * from the placed model mesh. The new mesh model takes over name, sequence, supports and raft, and
 * the lists can afterwards be flattened in model order.
 */
#include "graph/HoleSplitting.h"

#include <zrmesh/MeshBoolean.h>

#include "graph/MeshModel.h"
#include "graph/PublicFunc.h"
#include "graph/Scene.h"
#include "graph/Singleton.h"

namespace graph {

namespace {

// One run of the kit on two placed meshes; null when it fails.
std::shared_ptr<zrmesh::Mesh> runBoolean(const zrmesh::PlacedMesh& model, const zrmesh::PlacedMesh& tool,
                                         zrmesh::BooleanMode mode)
{
    zrmesh::MeshBoolean kit;
    auto result = std::make_shared<zrmesh::Mesh>();
    if (!kit.addMesh(model, zrmesh::BooleanChannelModel) || !kit.addMesh(tool, zrmesh::BooleanChannelTool) ||
        !kit.doBoolean(mode) || !kit.getMesh(result)) {
        return nullptr;
    }
    return result;
}

} // namespace

// Returns 0 when all models are done and 3 at the first boolean run that fails; lists filled
// before the failure stay in out.
int splitModelHoles(const ModelPtrs& models, std::vector<ModelPtrs>& out, ProcessCB callback, void* user)
{
    const int n = static_cast<int>(models.size());
    out.resize(models.size());
    for (int a = 0; a < n; ++a) {
        const ModelPtr& model = models[a];
        const std::vector<HoleStructurePtr>& holes = model->holes();
        const MeshModelPtr source = PublicFunc::modelToMeshModel(model);
        // Only a mesh can be cut; anything else stays as it is.
        if (holes.empty() || !source || !source->getModelMesh()) {
            out[a] = {model};
            continue;
        }
        // A single hole keeps its own placement and needs no union run.
        zrmesh::PlacedMesh tool = holes.front()->getMeshInfo();
        for (size_t j = 1; j < holes.size(); ++j) {
            std::shared_ptr<zrmesh::Mesh> joined = runBoolean(tool, holes[j]->getMeshInfo(), zrmesh::BooleanUnion);
            if (!joined) {
                return 3;
            }
            // The union was made from placed meshes, so its placement is the identity from here
            // on; using a hole's matrix again would move it twice.
            tool = {joined, zrmesh::Matrix4::identity};
        }
        if (callback) {
            // Progress counts each model as an equal share: with n = 4 and a = 1 this reports 105
            // / 4 = 26, and 195 / 4 = 48 after the cut.
            callback((100 * a + 5) / n, user);
        }
        std::shared_ptr<zrmesh::Mesh> cut = runBoolean({source->getModelMesh(), model->fullTransformedMatrix()}, tool,
                                                       zrmesh::BooleanDifference);
        if (!cut) {
            return 3;
        }
        if (callback) {
            callback((100 * a + 95) / n, user);
        }

        auto split = std::make_shared<MeshModel>(cut);
        split->calcVolume();
        Singleton<Scene>::instance()->setModelFileInfo(split, model->pureName(), model->sequence());
        model->duplicateSupports(split);
        model->duplicateRaft(split);
        out[a] = {split};
    }
    return 0;
}

ModelPtrs splitHoleResults(const std::vector<ModelPtrs>& lists)
{
    ModelPtrs all;
    for (const ModelPtrs& list : lists) {
        all.insert(all.end(), list.begin(), list.end());
    }
    return all;
}

} // namespace graph
