#include "graph/DataCache.h"

#include <algorithm>
#include <iterator>

#include "graph/PublicFunc.h"
#include "graph/Scene.h"
#include "graph/Singleton.h"

namespace graph {

namespace {

const std::vector<ModelPtr>& sceneModelList()
{
    return Singleton<Scene>::instance()->getModel();
}

} // namespace

DataCache::~DataCache()
{
    clearCachedSupport();
    clearUnattachedSupport();
    clearCachedHole();
    clearFontModelMeshes();
    m_sceneModels.clear();
}

void DataCache::initCachedSupport()
{
    const std::vector<ModelPtr>& models = sceneModelList();
    for (const ModelPtr& model : models) {
        const SupportPtrs& supports = model->supports();
        m_cachedSupports.insert(m_cachedSupports.end(), supports.begin(), supports.end());
        m_cachedRafts.emplace(model, model->supportRaft());
    }
    m_cachedModelZ.resize(models.size());
    for (size_t i = 0; i < models.size(); ++i) {
        m_cachedModelZ[i] = models[i]->aabb().min.z;
    }
}

void DataCache::clearCachedSupport()
{
    m_cachedSupports.clear();
    m_cachedRafts.clear();
    m_addedSupports.clear();
    m_removedSupports.clear();
    m_cachedModelZ.clear();
}

void DataCache::getCachedSupport(SupportPtrs& added, SupportPtrs& removed, ModelRaftMap& rafts) const
{
    added = m_addedSupports;
    removed = m_removedSupports;
    rafts = m_cachedRafts;
}

bool DataCache::supportInCached(const SupportPtr& support, const SupportPtrs& list)
{
    return std::find(list.begin(), list.end(), support) != list.end();
}

void DataCache::addUnattachedSupport(const SupportPtr& support)
{
    if (!supportInCached(support, m_unattachedSupports)) {
        m_unattachedSupports.push_back(support);
    }
}

void DataCache::removeUnattachedSupport(const SupportPtr& support)
{
    auto it = std::find(m_unattachedSupports.begin(), m_unattachedSupports.end(), support);
    if (it != m_unattachedSupports.end()) {
        m_unattachedSupports.erase(it);
    }
}

SupportPtrs DataCache::getAttachedSupport() const
{
    SupportPtrs attached;
    std::copy_if(m_unattachedSupports.begin(), m_unattachedSupports.end(), std::back_inserter(attached),
                 isSupportAttached);
    return attached;
}

bool DataCache::isSupportAttached(const SupportPtr& support)
{
    return support && support->parentModel() != nullptr;
}

void DataCache::setSupportParam(const SupportParam& param)
{
    // param may be a copy of m_modeSupportParam itself: the mode switch
    // exchanges the two records this way.
    SupportParam given = param;
    m_modeSupportParam = m_supportParam;
    m_supportParam = given;
}

void DataCache::initCachedHole()
{
    m_cachedModels = sceneModelList();
    for (const ModelPtr& model : m_cachedModels) {
        const HoleStructurePtrs& holes = model->holes();
        m_cachedHoles.insert(m_cachedHoles.end(), holes.begin(), holes.end());
    }
}

void DataCache::clearCachedHole()
{
    m_cachedHoles.clear();
    m_addedHoles.clear();
    m_removedHoles.clear();
    m_cachedModels.clear();
    m_addedModels.clear();
    m_removedModels.clear();
}

void DataCache::getCachedHole(HoleStructurePtrs& addedHoles, HoleStructurePtrs& removedHoles,
                              ModelPtrs& addedModels, ModelPtrs& removedModels) const
{
    addedHoles = m_addedHoles;
    removedHoles = m_removedHoles;
    addedModels = m_addedModels;
    removedModels = m_removedModels;
}

void DataCache::initFontModelMeshes()
{
    for (const ModelPtr& model : sceneModelList()) {
        if (MeshModelPtr mesh = PublicFunc::modelToMeshModel(model)) {
            m_fontModelMeshes[mesh] = mesh->getModelMesh();
        }
    }
}

} // namespace graph
