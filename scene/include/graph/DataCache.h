#pragma once

#include <map>
#include <memory>
#include <unordered_set>
#include <vector>

#include <zrmesh/Matrix4.h>
#include <zrmesh/Mesh.h>

#include "graph/HoleStructure.h"
#include "graph/MeshModel.h"
#include "graph/Model.h"
#include "graph/Support.h"
#include "graph/SupportParam.h"
#include "graph/SupportRaft.h"
#include "graph/SupportState.h"

namespace graph {

using ModelRaftMap = std::map<ModelPtr, SupportRaftPtr>;
using ModelMeshMap = std::map<MeshModelPtr, std::shared_ptr<zrmesh::Mesh>>;
using ModelHeightMap = std::map<ModelPtr, float>;
using ModelMatrixMap = std::map<ModelPtr, zrmesh::Matrix4>;

// A label cut into a model during the label mode's stay, with the mesh it
// was cut into: it can be picked and given another text until the stay
// ends.
struct EngravedLabel {
    MeshModelPtr model;
    FontModelPtr label;
    std::shared_ptr<zrmesh::Mesh> before;
};
using EngravedLabels = std::vector<EngravedLabel>;

// What an edit mode started from, held by Singleton<DataCache>: the
// snapshots of the support, drain-hole and label modes and the net lists of
// what was added and removed since; the support parameters committed and in
// force inside the support mode; the supports placed on no model (the scene
// draws, frames and offers them to support picks); the model lists support
// generation, the eraser and model replacement work on. Lists compare
// objects by identity and are not de-duplicated: each opposite call cancels
// one entry. No lock.
class DataCache {
public:
    DataCache() = default;
    DataCache(const DataCache&) = delete;
    DataCache& operator=(const DataCache&) = delete;
    ~DataCache();

    // Support snapshot: every scene model's supports (with the model, the
    // placement and the shape of each), raft (with its placement) and
    // lowest z. It starts from empty lists: what an undo in another mode
    // entered must not count as work of this stay.
    void initCachedSupport();
    void clearCachedSupport();
    // Per support: a support outside the snapshot is listed as added; then
    // one entry of it leaves the removed list.
    void addCachedSupport(const SupportPtrs& supports);
    // Per support: a snapshot support is listed as removed; then one entry
    // of it leaves the added list.
    void removeCachedSupport(const SupportPtrs& supports);
    void getCachedSupport(SupportPtrs& added, SupportPtrs& removed, ModelRaftMap& rafts) const;
    static bool supportInCached(const SupportPtr& support, const SupportPtrs& list);
    bool isSupportInSnapshot(const SupportPtr& support) const;
    // Lowest z of each model's own box at the start, by model.
    const ModelHeightMap& getSupportModelZCached() const { return m_cachedModelZ; }
    const SupportPtrs& cachedSupports() const { return m_cachedSupports; }
    // In the order of cachedSupports.
    const SupportStates& cachedSupportStates() const { return m_cachedSupportStates; }
    const ModelRaftMap& cachedRafts() const { return m_cachedRafts; }
    // The placement of each snapshot raft, by model; models without a raft
    // have no entry.
    const ModelMatrixMap& cachedRaftMatrices() const { return m_cachedRaftMatrices; }
    const SupportPtrs& addedSupports() const { return m_addedSupports; }
    const SupportPtrs& removedSupports() const { return m_removedSupports; }

    // Unattached supports; a support is listed once.
    void addUnattachedSupport(const SupportPtr& support);
    void removeUnattachedSupport(const SupportPtr& support);
    void clearUnattachedSupport() { m_unattachedSupports.clear(); }
    const SupportPtrs& unattachedSupports() const { return m_unattachedSupports; }
    // Those of the unattached list that have got a parent model since.
    SupportPtrs getAttachedSupport() const;
    static bool isSupportAttached(const SupportPtr& support);

    // The latest record becomes the earlier one (modeSupportParam).
    void setSupportParam(const SupportParam& param);
    const SupportParam& supportParam() const { return m_supportParam; }
    const SupportParam& modeSupportParam() const { return m_modeSupportParam; }
    void setModeSupportParam(const SupportParam& param) { m_modeSupportParam = param; }
    // The parameters in force: the in-mode record in the support mode,
    // the committed one otherwise.
    const SupportParam& currentSupportParam() const;

    // Hole snapshot: the scene's models and every model's holes, again
    // from empty lists.
    void initCachedHole();
    void clearCachedHole();
    void addCachedHole(const HoleStructurePtr& hole);
    void addCachedHole(const HoleStructurePtrs& holes);
    void removeCachedHole(const HoleStructurePtr& hole);
    void removeCachedHole(const HoleStructurePtrs& holes);
    void addCacheModel(const ModelPtr& model);
    void addCacheModels(const ModelPtrs& models);
    void removeCacheModel(const ModelPtr& model);
    void removeCacheModels(const ModelPtrs& models);
    void getCachedHole(HoleStructurePtrs& addedHoles, HoleStructurePtrs& removedHoles, ModelPtrs& addedModels,
                       ModelPtrs& removedModels) const;
    static bool isHoleCached(const HoleStructurePtr& hole, const HoleStructurePtrs& list);
    static bool isModelCached(const ModelPtr& model, const ModelPtrs& list);
    const HoleStructurePtrs& cachedHoles() const { return m_cachedHoles; }
    // Each snapshot hole's parameters at the start, in the order of
    // cachedHoles: a stay may reshape holes it neither adds nor removes.
    const std::vector<HoleParam>& cachedHoleParams() const { return m_cachedHoleParams; }
    const ModelPtrs& cachedModels() const { return m_cachedModels; }
    const HoleStructurePtrs& addedHoles() const { return m_addedHoles; }
    const HoleStructurePtrs& removedHoles() const { return m_removedHoles; }
    const ModelPtrs& addedModels() const { return m_addedModels; }
    const ModelPtrs& removedModels() const { return m_removedModels; }

    const ModelPtrs& sceneModels() const { return m_sceneModels; }
    void setSceneModels(const ModelPtrs& models) { m_sceneModels = models; }
    const ModelPtrs& dstModels() const { return m_dstModels; }
    const ModelPtrs& srcModels() const { return m_srcModels; }
    // Per model: already a destination: it leaves the sources; else a scene
    // model becomes a destination; else it leaves the sources.
    void addDstModels(const ModelPtrs& models);
    // Per model: a new source is appended; a known one leaves the
    // destinations instead.
    void addSrcModels(const ModelPtrs& models);
    void removeDstModels(const ModelPtrs& models);
    void removeSrcModels(const ModelPtrs& models);
    // The destination, source and scene model lists.
    void clearCachedModels();

    // Raise height of the last support addition that lifted models.
    float modelUp() const { return m_modelUp; }
    void setModelUp(float height) { m_modelUp = height; }

    // Every mesh model's mesh before labels are cut in.
    void initFontModelMeshes();
    // Also drops the merged meshes below and forgets the labels cut in.
    void clearFontModelMeshes()
    {
        m_fontModelMeshes.clear();
        m_mergedLabelMeshes.clear();
        m_engravedLabels.clear();
    }
    const ModelMeshMap& fontModelMeshes() const { return m_fontModelMeshes; }
    // Meshes with the labels merged in that were made beforehand (off the
    // GUI thread) from each model's present mesh and labels: the end of the
    // label mode takes them instead of merging again.
    void setMergedLabelMeshes(const ModelMeshMap& merged) { m_mergedLabelMeshes = merged; }
    const ModelMeshMap& mergedLabelMeshes() const { return m_mergedLabelMeshes; }
    // The labels cut in during the stay, each model's in the order cut.
    const EngravedLabels& engravedLabels() const { return m_engravedLabels; }
    // The model's labels, in order.
    EngravedLabels engravedLabels(const MeshModelPtr& model) const;
    // The model's labels become these; the others stay as they are.
    void setEngravedLabels(const MeshModelPtr& model, const EngravedLabels& labels);

private:
    // Both start with no raft and the generator's defaults.
    SupportParam m_modeSupportParam;
    SupportParam m_supportParam;
    SupportPtrs m_cachedSupports;
    SupportStates m_cachedSupportStates;
    std::unordered_set<const Support*> m_snapshotSupports;
    ModelRaftMap m_cachedRafts;
    ModelMatrixMap m_cachedRaftMatrices;
    SupportPtrs m_addedSupports;
    SupportPtrs m_removedSupports;
    SupportPtrs m_unattachedSupports;
    ModelHeightMap m_cachedModelZ;
    HoleStructurePtrs m_cachedHoles;
    std::vector<HoleParam> m_cachedHoleParams;
    std::unordered_set<const HoleStructure*> m_snapshotHoles;
    HoleStructurePtrs m_addedHoles;
    HoleStructurePtrs m_removedHoles;
    ModelPtrs m_cachedModels;
    std::unordered_set<const Model*> m_snapshotModels;
    ModelPtrs m_addedModels;
    ModelPtrs m_removedModels;
    ModelPtrs m_sceneModels;
    ModelPtrs m_dstModels;
    ModelPtrs m_srcModels;
    float m_modelUp = 0.0f;
    ModelMeshMap m_fontModelMeshes;
    ModelMeshMap m_mergedLabelMeshes;
    EngravedLabels m_engravedLabels;
};

} // namespace graph
