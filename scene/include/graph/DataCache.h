#pragma once

#include <map>
#include <memory>
#include <vector>

#include <zrmesh/Mesh.h>

#include "graph/HoleStructure.h"
#include "graph/MeshModel.h"
#include "graph/Model.h"
#include "graph/Support.h"
#include "graph/SupportParam.h"
#include "graph/SupportRaft.h"

namespace graph {

using ModelRaftMap = std::map<ModelPtr, SupportRaftPtr>;
using ModelMeshMap = std::map<MeshModelPtr, std::shared_ptr<zrmesh::Mesh>>;

// What an edit mode started from, held by Singleton<DataCache>: the
// snapshots of the support, drain-hole and label modes and the net lists of
// what was added and removed since; the support parameters committed and in
// force inside the support mode; the supports placed on no model (the scene
// draws, frames and offers them to support picks); the model lists support
// generation works on. Lists compare objects by identity. No lock.
class DataCache {
public:
    DataCache() = default;
    DataCache(const DataCache&) = delete;
    DataCache& operator=(const DataCache&) = delete;
    ~DataCache();

    // Support snapshot: every scene model's supports, raft and lowest z.
    // Appends to what is there.
    void initCachedSupport();
    void clearCachedSupport();
    void getCachedSupport(SupportPtrs& added, SupportPtrs& removed, ModelRaftMap& rafts) const;
    static bool supportInCached(const SupportPtr& support, const SupportPtrs& list);
    // Lowest z of each model's own box at the start, in scene order.
    const std::vector<float>& getSupportModelZCached() const { return m_cachedModelZ; }
    const SupportPtrs& cachedSupports() const { return m_cachedSupports; }
    const ModelRaftMap& cachedRafts() const { return m_cachedRafts; }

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

    // Hole snapshot: the scene's models and every model's holes. Appends
    // the holes to what is there.
    void initCachedHole();
    void clearCachedHole();
    void getCachedHole(HoleStructurePtrs& addedHoles, HoleStructurePtrs& removedHoles, ModelPtrs& addedModels,
                       ModelPtrs& removedModels) const;
    const HoleStructurePtrs& cachedHoles() const { return m_cachedHoles; }
    const ModelPtrs& cachedModels() const { return m_cachedModels; }

    const ModelPtrs& sceneModels() const { return m_sceneModels; }
    void setSceneModels(const ModelPtrs& models) { m_sceneModels = models; }

    float modelUp() const { return m_modelUp; }
    void setModelUp(float height) { m_modelUp = height; }

    // Every mesh model's mesh before labels are cut in.
    void initFontModelMeshes();
    void clearFontModelMeshes() { m_fontModelMeshes.clear(); }
    const ModelMeshMap& fontModelMeshes() const { return m_fontModelMeshes; }

private:
    // Both start with no raft and the generator's defaults.
    SupportParam m_modeSupportParam;
    SupportParam m_supportParam;
    SupportPtrs m_cachedSupports;
    ModelRaftMap m_cachedRafts;
    SupportPtrs m_addedSupports;
    SupportPtrs m_removedSupports;
    SupportPtrs m_unattachedSupports;
    std::vector<float> m_cachedModelZ;
    HoleStructurePtrs m_cachedHoles;
    HoleStructurePtrs m_addedHoles;
    HoleStructurePtrs m_removedHoles;
    ModelPtrs m_cachedModels;
    ModelPtrs m_addedModels;
    ModelPtrs m_removedModels;
    ModelPtrs m_sceneModels;
    float m_modelUp = 0.0f;
    ModelMeshMap m_fontModelMeshes;
};

} // namespace graph
