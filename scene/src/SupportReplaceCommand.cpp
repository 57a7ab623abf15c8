#include "graph/SupportReplaceCommand.h"

#include "graph/Scene.h"
#include "graph/Singleton.h"

namespace graph {

namespace {

ModelPtrs parentsOf(const SupportPtrs& supports)
{
    ModelPtrs parents;
    parents.reserve(supports.size());
    for (const SupportPtr& s : supports) {
        parents.push_back(s ? s->parentModel() : nullptr);
    }
    return parents;
}

} // namespace

SupportReplaceCommand::SupportReplaceCommand(const SupportPtrs& added, const SupportPtrs& removed,
                                             const ModelRaftMap& rafts)
    : Command(true, true),
      m_added(added),
      m_addedParents(parentsOf(added)),
      m_removed(removed),
      m_removedParents(parentsOf(removed)),
      m_rafts(rafts)
{
    const DataCache* cache = Singleton<DataCache>::instance();
    m_newParam = cache->supportParam();
    m_oldParam = cache->modeSupportParam();
    m_models = Singleton<Scene>::instance()->getModel();
    const std::vector<float>& cachedZ = cache->getSupportModelZCached();
    m_zEnd.resize(m_models.size());
    m_lift.resize(m_models.size());
    for (size_t i = 0; i < m_models.size(); ++i) {
        m_zEnd[i] = m_models[i]->aabb().min.z;
        m_lift[i] = i < cachedZ.size() ? m_zEnd[i] - cachedZ[i] : 0.0f;
    }
}

// Redo and undo of the stay come with the support commands.
void SupportReplaceCommand::start() {}

void SupportReplaceCommand::cancel() {}

} // namespace graph
