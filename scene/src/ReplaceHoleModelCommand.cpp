#include "graph/ReplaceHoleModelCommand.h"

#include <algorithm>

#include "graph/DataCache.h"
#include "graph/HoleSplitting.h"
#include "graph/Scene.h"
#include "graph/Singleton.h"

namespace graph {

namespace {

// A model without holes is both old and new: it stays in the scene, so the
// drain-hole cache must hear of it neither as added nor as removed.
ModelPtrs without(const ModelPtrs& from, const ModelPtrs& other)
{
    ModelPtrs out;
    for (const ModelPtr& model : from) {
        if (std::find(other.begin(), other.end(), model) == other.end()) {
            out.push_back(model);
        }
    }
    return out;
}

} // namespace

ReplaceHoleModelCommand::ReplaceHoleModelCommand(const ModelPtrs& newModels, const ModelPtrs& oldModels)
    : Command(true, true), m_newModels(newModels), m_oldModels(oldModels)
{
    m_holes.reserve(oldModels.size());
    for (const ModelPtr& model : oldModels) {
        m_holes.push_back(model->holes());
    }
}

// The drain-hole mode's cache follows every swap, so leaving the mode sums
// up the stay with the hole-cut models in it.
void ReplaceHoleModelCommand::start()
{
    Scene* scene = Singleton<Scene>::instance();
    DataCache* cache = Singleton<DataCache>::instance();
    cache->addCacheModels(without(m_newModels, m_oldModels));
    cache->removeCacheModels(without(m_oldModels, m_newModels));
    for (size_t i = 0; i < m_oldModels.size(); ++i) {
        scene->removeModel(m_oldModels[i]);
        if (!m_holes[i].empty()) {
            m_oldModels[i]->clearHoles();
            cache->removeCachedHole(m_holes[i]);
        }
    }
    for (const ModelPtr& model : m_newModels) {
        scene->addModel(model);
    }
}

void ReplaceHoleModelCommand::cancel()
{
    Scene* scene = Singleton<Scene>::instance();
    DataCache* cache = Singleton<DataCache>::instance();
    for (const ModelPtr& model : m_newModels) {
        scene->removeModel(model);
    }
    for (size_t i = 0; i < m_oldModels.size(); ++i) {
        scene->addModel(m_oldModels[i]);
        for (const HoleStructurePtr& hole : m_holes[i]) {
            m_oldModels[i]->addHole(hole);
        }
        cache->addCachedHole(m_holes[i]);
    }
    cache->addCacheModels(without(m_oldModels, m_newModels));
    cache->removeCacheModels(without(m_newModels, m_oldModels));
}

ReplaceHoleModelCommand* makeReplaceHoleModelCommand(const ModelPtrs& oldModels,
                                                     const std::vector<ModelPtrs>& newLists)
{
    const ModelPtrs newModels = splitHoleResults(newLists);
    if (newModels.empty()) {
        return nullptr;
    }
    return new ReplaceHoleModelCommand(newModels, oldModels);
}

} // namespace graph
