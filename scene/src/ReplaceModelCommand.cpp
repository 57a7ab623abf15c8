/*
 * Replaces a set of models in the scene by another as one undoable step. start() and cancel() run
 * the same swap() with the lists exchanged, so undo retraces the change. When m_cache is set, both
 * also update the DataCache, new models under Src and old ones under Dst, and cancel() takes out
 * what start() put in.
 */
#include "graph/ReplaceModelCommand.h"

#include "graph/DataCache.h"
#include "graph/Scene.h"
#include "graph/Singleton.h"

namespace graph {

// keepStatus is dropped unless one model replaces one, which also lets swap() call front() on both
// lists without testing for empty ones.
ReplaceModelCommand::ReplaceModelCommand(const std::vector<ModelPtr>& newModels,
                                         const std::vector<ModelPtr>& oldModels, bool keepStatus, bool cut,
                                         bool cache)
    : Command(true, true),
      m_newModels(newModels),
      m_oldModels(oldModels),
      m_keepStatus(keepStatus && newModels.size() == 1 && oldModels.size() == 1),
      m_cut(cut),
      m_cache(cache)
{
}

void ReplaceModelCommand::swap(const std::vector<ModelPtr>& out, const std::vector<ModelPtr>& in, bool keepStatus)
{
    // The status is read before removal: leaving the scene unpicks a model.
    const int status = keepStatus && out.front() ? out.front()->status() : 0;
    Scene* scene = Singleton<Scene>::instance();
    for (const ModelPtr& model : out) {
        scene->removeModel(model);
    }
    for (const ModelPtr& model : in) {
        scene->addModel(model);
    }
    if (keepStatus && in.front()) {
        in.front()->resetStatus(status);
    }
}

void ReplaceModelCommand::start()
{
    swap(m_oldModels, m_newModels, m_keepStatus);
    if (m_cache) {
        DataCache* cache = Singleton<DataCache>::instance();
        cache->addSrcModels(m_newModels);
        cache->addDstModels(m_oldModels);
    }
}

void ReplaceModelCommand::cancel()
{
    swap(m_newModels, m_oldModels, m_keepStatus);
    if (m_cache) {
        DataCache* cache = Singleton<DataCache>::instance();
        cache->removeSrcModels(m_newModels);
        cache->removeDstModels(m_oldModels);
    }
}

} // namespace graph
