/*
 * Swaps one set of supports for another, with the rafts, model heights and support settings that
 * go with them, and can go both ways. The constructor records two complete pictures, the cached
 * one from before and the present one as the end. start and cancel then move the models to
 * absolute heights, take off one set of supports and restore the recorded states of the other.
 * Raft matrices are applied after the rafts have been exchanged.
 */
#include "graph/SupportReplaceCommand.h"

#include <unordered_map>
#include <unordered_set>

#include "Placement.h"
#include "SupportHanging.h"
#include "graph/Scene.h"
#include "graph/Singleton.h"

namespace graph {

SupportReplaceCommand::SupportReplaceCommand(const SupportPtrs& added, const SupportPtrs& removed,
                                             const ModelRaftMap& rafts)
    : Command(true, true),
      m_added(added),
      m_removed(removed),
      m_rafts(rafts)
{
    const DataCache* cache = Singleton<DataCache>::instance();
    m_newParam = cache->supportParam();
    m_oldParam = cache->modeSupportParam();

    // Supports removed one at a time have lost their parent link by now:
    // the snapshot still knows where they hung.
    m_before = cache->cachedSupportStates();
    std::unordered_set<const Support*> removedSet;
    for (const SupportPtr& s : m_removed) {
        removedSet.insert(s.get());
    }
    std::unordered_map<const Support*, ModelPtr> snapshotModel;
    for (const SupportState& state : m_before) {
        snapshotModel.emplace(state.support.get(), state.model);
    }
    m_removedParents.reserve(m_removed.size());
    for (const SupportPtr& s : m_removed) {
        auto it = snapshotModel.find(s.get());
        // The snapshot's parent wins; the support's present parent is used only when the snapshot
        // does not know it.
        m_removedParents.push_back(it != snapshotModel.end() ? it->second : (s ? s->parentModel() : nullptr));
    }

    m_after.reserve(m_added.size() + m_before.size());
    m_addedParents.reserve(m_added.size());
    for (const SupportPtr& s : m_added) {
        m_addedParents.push_back(s ? s->parentModel() : nullptr);
        if (s) {
            m_after.push_back(SupportState::of(s, m_addedParents.back()));
        }
    }
    // Supports that were neither added nor removed are recorded again with their present shape and
    // place, as they may have changed since the snapshot.
    for (const SupportState& state : m_before) {
        if (!removedSet.count(state.support.get())) {
            m_after.push_back(SupportState::of(state.support, state.model));
        }
    }

    m_raftsBefore = cache->cachedRaftMatrices();
    for (const auto& entry : m_rafts) {
        if (const SupportRaftPtr& raft = entry.first->supportRaft()) {
            m_raftsAfter.emplace(entry.first, raft->transformMatrix());
        }
    }

    // Heights by model, not by place in the list: an undone delete puts a
    // model back at the end.
    m_models = Singleton<Scene>::instance()->getModel();
    const ModelHeightMap& cachedZ = cache->getSupportModelZCached();
    m_zStart.resize(m_models.size());
    m_zEnd.resize(m_models.size());
    m_lift.resize(m_models.size());
    for (size_t i = 0; i < m_models.size(); ++i) {
        m_zEnd[i] = m_models[i]->aabb().min.z;
        auto it = cachedZ.find(m_models[i]);
        // A model without a cached height counts as unmoved: start and end are equal. With a
        // cached 0 and a bottom now at 5, start aims at 5 and cancel at 0.
        m_zStart[i] = it != cachedZ.end() ? it->second : m_zEnd[i];
        m_lift[i] = m_zEnd[i] - m_zStart[i];
    }
}

void SupportReplaceCommand::putBack(const SupportStates& states)
{
    for (const SupportState& state : states) {
        hangOn(state.model, state.support);
        state.restore();
    }
}

// The heights are targets and not distances, so a model already there moves by 0 and is not lifted
// twice.
void SupportReplaceCommand::moveModelsTo(const std::vector<float>& heights)
{
    for (size_t i = 0; i < m_models.size(); ++i) {
        // The supports are put in place one by one afterwards.
        m_models[i]->translate(zrmesh::Vector3(0.0f, 0.0f, heights[i] - m_models[i]->aabb().min.z), false);
    }
}

void SupportReplaceCommand::placeRafts(const ModelMatrixMap& matrices)
{
    for (const auto& entry : m_rafts) {
        const SupportRaftPtr& raft = entry.first->supportRaft();
        auto it = matrices.find(entry.first);
        // Rafts already in place are skipped, since transform would mark both raft and model as
        // changed.
        if (raft && it != matrices.end() && raft->transformMatrix() != it->second) {
            raft->transform(moveBetween(raft->transformMatrix(), it->second));
        }
    }
}

// The models move before putBack, which then sets each support's full matrix. placeRafts must
// follow updateRaft, because it works on the raft the model bears at that moment.
void SupportReplaceCommand::start()
{
    moveModelsTo(m_zEnd);
    takeOff(m_removedParents, m_removed);
    putBack(m_after);
    if (!m_added.empty()) {
        Singleton<DataCache>::instance()->setSupportParam(m_newParam);
    }
    updateRaft();
    placeRafts(m_raftsAfter);
}

void SupportReplaceCommand::cancel()
{
    // Rafts first: the ones of the end must not go down with the models.
    updateRaft();
    moveModelsTo(m_zStart);
    takeOff(m_addedParents, m_added);
    putBack(m_before);
    if (!m_removed.empty()) {
        Singleton<DataCache>::instance()->setSupportParam(m_oldParam);
    }
    placeRafts(m_raftsBefore);
}

// Exchanges the raft on each model with the one kept in m_rafts. The same call therefore serves
// both directions, provided that start and cancel alternate.
void SupportReplaceCommand::updateRaft()
{
    for (auto& entry : m_rafts) {
        SupportRaftPtr current = entry.first->supportRaft();
        entry.first->setSupportRaft(entry.second);
        entry.second = current;
    }
}

} // namespace graph
