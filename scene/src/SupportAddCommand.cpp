/*
 * Puts newly made supports and rafts into the scene as one undoable step, raising the models when
 * a lift is asked for. The constructor records what start and cancel share: each support's parent,
 * each model's former raft and its travel in z. Those lists run in parallel by index, so their
 * order must not change afterwards. start lifts the models, then hangs the supports and swaps the
 * rafts; cancel undoes this with the supports taken off before the models go back down.
 */
#include "graph/SupportAddCommand.h"

#include "SupportHanging.h"

#include "graph/DataCache.h"
#include "graph/Singleton.h"

namespace graph {

namespace {

// Heights at or below this lift nothing.
const float kLiftEps = 0.001f;

// The model is found through the raft's own link, so a raft without a model is ignored. Passing
// null as the value detaches, and passing the raft itself attaches.
void setRaftOfItsModel(const SupportRaftPtr& raft, const SupportRaftPtr& value)
{
    if (!raft) {
        return;
    }
    if (ModelPtr model = raft->model()) {
        model->setSupportRaft(value);
    }
}

} // namespace

SupportAddCommand::SupportAddCommand(const SupportPtrs& supports, const SupportRaftPtrs& rafts,
                                     const ModelPtrs& models, bool lift)
    : Command(false, true),
      m_supports(supports),
      m_rafts(rafts),
      m_models(models)
{
    m_parents.reserve(m_supports.size());
    for (const SupportPtr& s : m_supports) {
        m_parents.push_back(s ? s->parentModel() : nullptr);
    }
    if (lift) {
        m_height = Singleton<DataCache>::instance()->modeSupportParam().supportParam.raiseHeight;
    }
    m_oldRafts.reserve(m_models.size());
    m_lift.reserve(m_models.size());
    for (const ModelPtr& model : m_models) {
        m_oldRafts.push_back(model ? model->supportRaft() : nullptr);
        const bool raise = model && m_height > kLiftEps;
        // The travel brings the model's lowest point to m_height: with a height of 5, a bottom at
        // 2 moves by 3 and a bottom at 7 by -2.
        m_lift.push_back(raise ? m_height - model->aabb().min.z : 0.0f);
    }
}

void SupportAddCommand::moveModels(float direction)
{
    for (size_t j = 0; j < m_models.size(); ++j) {
        if (m_models[j]) {
            m_models[j]->translate(zrmesh::Vector3(0.0f, 0.0f, direction * m_lift[j]), true);
        }
    }
}

void SupportAddCommand::start()
{
    DataCache* cache = Singleton<DataCache>::instance();
    moveModels(1.0f);
    cache->addCachedSupport(m_supports);
    hangOn(m_parents, m_supports);
    for (const SupportRaftPtr& raft : m_oldRafts) {
        setRaftOfItsModel(raft, nullptr);
    }
    for (const SupportRaftPtr& raft : m_rafts) {
        setRaftOfItsModel(raft, raft);
    }
    cache->setModelUp(m_height);
}

void SupportAddCommand::cancel()
{
    DataCache* cache = Singleton<DataCache>::instance();
    cache->removeCachedSupport(m_supports);
    // The new rafts are cleared before the old ones return; the other way round, a model that has
    // both would end up with none.
    for (const SupportRaftPtr& raft : m_rafts) {
        setRaftOfItsModel(raft, nullptr);
    }
    for (const SupportRaftPtr& raft : m_oldRafts) {
        setRaftOfItsModel(raft, raft);
    }
    takeOff(m_parents, m_supports);
    moveModels(-1.0f);
    cache->setModelUp(0.0f);
}

} // namespace graph
