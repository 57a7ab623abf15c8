/*
 * Remembers the supports, holes and models of the scene at one moment and then tracks the net
 * change against that snapshot. An init call takes the snapshot, the add and remove calls report
 * changes, and the get calls hand out what was added and removed overall. Snapshot membership is
 * tested by raw pointer, while the lists filled alongside hold shared pointers that keep those
 * addresses from being reused. Support parameters, engraved labels, font model meshes and the
 * source and destination model lists are kept here as well, apart from the snapshots.
 */
#include "graph/DataCache.h"

#include <algorithm>
#include <iterator>
#include <unordered_map>

#include "graph/PublicFunc.h"
#include "graph/Scene.h"
#include "graph/Singleton.h"

namespace graph {

namespace {

const std::vector<ModelPtr>& sceneModelList()
{
    return Singleton<Scene>::instance()->getModel();
}

template <class T>
bool contains(const std::vector<std::shared_ptr<T>>& list, const std::shared_ptr<T>& item)
{
    return std::find(list.begin(), list.end(), item) != list.end();
}

template <class T>
void eraseFirst(std::vector<std::shared_ptr<T>>& list, const std::shared_ptr<T>& item)
{
    auto it = std::find(list.begin(), list.end(), item);
    if (it != list.end()) {
        list.erase(it);
    }
}

// Takes the first occurrence out of the list once per given item, in one
// pass: clearing thousands of supports stays linear.
template <class T>
void eraseFirstOfEach(std::vector<std::shared_ptr<T>>& list, const std::vector<std::shared_ptr<T>>& items)
{
    if (list.empty() || items.empty()) {
        return;
    }
    // A single item needs no map; a plain search does.
    if (items.size() == 1) {
        eraseFirst(list, items.front());
        return;
    }
    // Counts how often each item is given, so duplicates are honoured: the list {A, B, A, A} with
    // items {A, A} becomes {B, A}.
    std::unordered_map<const T*, size_t> pending;
    for (const auto& item : items) {
        ++pending[item.get()];
    }
    // The counts are captured by reference, because remove_if may copy its predicate and the
    // copies must share them. The entries that stay keep their order.
    auto keep = std::remove_if(list.begin(), list.end(), [&](const std::shared_ptr<T>& entry) {
        auto it = pending.find(entry.get());
        if (it == pending.end() || it->second == 0) {
            return false;
        }
        --it->second;
        return true;
    });
    list.erase(keep, list.end());
}

// The net change against a snapshot: items put into the scene count as
// added unless the snapshot had them, and cancel one removal each.
template <class T>
void netAdd(const std::vector<std::shared_ptr<T>>& items, const std::unordered_set<const T*>& snapshot,
            std::vector<std::shared_ptr<T>>& added, std::vector<std::shared_ptr<T>>& removed)
{
    for (const auto& item : items) {
        // An item the snapshot already had is no addition. If A was in the snapshot, removing it
        // lists A as removed, and adding it back empties that entry and adds nothing, so both
        // lists end empty.
        if (!snapshot.count(item.get())) {
            added.push_back(item);
        }
    }
    eraseFirstOfEach(removed, items);
}

template <class T>
void netRemove(const std::vector<std::shared_ptr<T>>& items, const std::unordered_set<const T*>& snapshot,
               std::vector<std::shared_ptr<T>>& added, std::vector<std::shared_ptr<T>>& removed)
{
    for (const auto& item : items) {
        // The mirror of netAdd(): an item created and deleted since the snapshot leaves no trace,
        // as it only drops out of the added list. Hence the removed list holds snapshot items
        // only, and the added list none of them.
        if (snapshot.count(item.get())) {
            removed.push_back(item);
        }
    }
    eraseFirstOfEach(added, items);
}

} // namespace

DataCache::~DataCache()
{
    clearCachedSupport();
    clearUnattachedSupport();
    clearCachedHole();
    clearFontModelMeshes();
    clearCachedModels();
}

// Begins a new snapshot from the scene as it is now; changes recorded against the previous one are
// dropped first.
void DataCache::initCachedSupport()
{
    clearCachedSupport();
    for (const ModelPtr& model : sceneModelList()) {
        // A model listed twice is one model with one set of supports.
        if (!m_cachedRafts.emplace(model, model->supportRaft()).second) {
            continue;
        }
        // A model without a raft still has an entry in m_cachedRafts, holding null, but none in
        // m_cachedRaftMatrices.
        if (const SupportRaftPtr& raft = model->supportRaft()) {
            m_cachedRaftMatrices.emplace(model, raft->transformMatrix());
        }
        for (const SupportPtr& s : model->supports()) {
            // m_cachedSupports and m_cachedSupportStates are filled in step, so one index serves
            // both.
            m_cachedSupports.push_back(s);
            m_cachedSupportStates.push_back(SupportState::of(s, model));
            m_snapshotSupports.insert(s.get());
        }
        m_cachedModelZ.emplace(model, model->aabb().min.z);
    }
}

// Snapshot and change lists go together, since the added and removed lists mean nothing against a
// different snapshot.
void DataCache::clearCachedSupport()
{
    m_cachedSupports.clear();
    m_cachedSupportStates.clear();
    m_snapshotSupports.clear();
    m_cachedRafts.clear();
    m_cachedRaftMatrices.clear();
    m_addedSupports.clear();
    m_removedSupports.clear();
    m_cachedModelZ.clear();
}

void DataCache::addCachedSupport(const SupportPtrs& supports)
{
    netAdd(supports, m_snapshotSupports, m_addedSupports, m_removedSupports);
}

void DataCache::removeCachedSupport(const SupportPtrs& supports)
{
    netRemove(supports, m_snapshotSupports, m_addedSupports, m_removedSupports);
}

// Overwrites the three outputs. The rafts are those found when the snapshot was taken, not the
// current ones.
void DataCache::getCachedSupport(SupportPtrs& added, SupportPtrs& removed, ModelRaftMap& rafts) const
{
    added = m_addedSupports;
    removed = m_removedSupports;
    rafts = m_cachedRafts;
}

bool DataCache::supportInCached(const SupportPtr& support, const SupportPtrs& list)
{
    return contains(list, support);
}

bool DataCache::isSupportInSnapshot(const SupportPtr& support) const
{
    return m_snapshotSupports.count(support.get()) != 0;
}

void DataCache::addUnattachedSupport(const SupportPtr& support)
{
    // Keeping the list free of duplicates lets removeUnattachedSupport() stop at the first match.
    if (!contains(m_unattachedSupports, support)) {
        m_unattachedSupports.push_back(support);
    }
}

void DataCache::removeUnattachedSupport(const SupportPtr& support)
{
    eraseFirst(m_unattachedSupports, support);
}

// A listed support may have gained a parent model since it was added. Those that have one are
// returned, and the list itself stays as it is.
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
    // The record in use until now moves to m_modeSupportParam. With A in use and B in the mode
    // record, setting B leaves B in use and A in the mode record. Without the copy above, this
    // assignment would overwrite a param that refers to the mode record, and A would end up in
    // both.
    m_modeSupportParam = m_supportParam;
    m_supportParam = given;
}

// Returns a reference into the cache, so a later setSupportParam() changes what the caller sees.
const SupportParam& DataCache::currentSupportParam() const
{
    return Singleton<Scene>::instance()->getRenderMode() == RENDER_MODE_SUPPORT ? m_modeSupportParam
                                                                                : m_supportParam;
}

void DataCache::initCachedHole()
{
    clearCachedHole();
    m_cachedModels = sceneModelList();
    for (const ModelPtr& model : m_cachedModels) {
        // m_cachedModels keeps the scene list as it is, duplicates included, but a model's holes
        // are read once.
        if (!m_snapshotModels.insert(model.get()).second) {
            continue;
        }
        for (const HoleStructurePtr& hole : model->holes()) {
            m_cachedHoles.push_back(hole);
            // Stored in step with m_cachedHoles: one index gives a hole and its parameters at
            // snapshot time.
            m_cachedHoleParams.push_back(hole->param());
            m_snapshotHoles.insert(hole.get());
        }
    }
}

void DataCache::clearCachedHole()
{
    m_cachedHoles.clear();
    m_cachedHoleParams.clear();
    m_snapshotHoles.clear();
    m_addedHoles.clear();
    m_removedHoles.clear();
    m_cachedModels.clear();
    m_snapshotModels.clear();
    m_addedModels.clear();
    m_removedModels.clear();
}

// The single-item forms wrap their argument in a list so that the netting rules live in one place.
void DataCache::addCachedHole(const HoleStructurePtr& hole)
{
    addCachedHole(HoleStructurePtrs{hole});
}

void DataCache::addCachedHole(const HoleStructurePtrs& holes)
{
    netAdd(holes, m_snapshotHoles, m_addedHoles, m_removedHoles);
}

void DataCache::removeCachedHole(const HoleStructurePtr& hole)
{
    removeCachedHole(HoleStructurePtrs{hole});
}

void DataCache::removeCachedHole(const HoleStructurePtrs& holes)
{
    netRemove(holes, m_snapshotHoles, m_addedHoles, m_removedHoles);
}

void DataCache::addCacheModel(const ModelPtr& model)
{
    addCacheModels(ModelPtrs{model});
}

void DataCache::addCacheModels(const ModelPtrs& models)
{
    netAdd(models, m_snapshotModels, m_addedModels, m_removedModels);
}

void DataCache::removeCacheModel(const ModelPtr& model)
{
    removeCacheModels(ModelPtrs{model});
}

void DataCache::removeCacheModels(const ModelPtrs& models)
{
    netRemove(models, m_snapshotModels, m_addedModels, m_removedModels);
}

void DataCache::getCachedHole(HoleStructurePtrs& addedHoles, HoleStructurePtrs& removedHoles,
                              ModelPtrs& addedModels, ModelPtrs& removedModels) const
{
    addedHoles = m_addedHoles;
    removedHoles = m_removedHoles;
    addedModels = m_addedModels;
    removedModels = m_removedModels;
}

bool DataCache::isHoleCached(const HoleStructurePtr& hole, const HoleStructurePtrs& list)
{
    return contains(list, hole);
}

bool DataCache::isModelCached(const ModelPtr& model, const ModelPtrs& list)
{
    return contains(list, model);
}

void DataCache::addDstModels(const ModelPtrs& models)
{
    for (const ModelPtr& model : models) {
        // A model enters m_dstModels only when m_sceneModels has it and it is not there yet. In
        // the other two cases one entry of it leaves m_srcModels instead.
        if (contains(m_dstModels, model)) {
            eraseFirst(m_srcModels, model);
        } else if (contains(m_sceneModels, model)) {
            m_dstModels.push_back(model);
        } else {
            eraseFirst(m_srcModels, model);
        }
    }
}

void DataCache::addSrcModels(const ModelPtrs& models)
{
    for (const ModelPtr& model : models) {
        // The first call lists the model as a source; a further call while it is listed takes one
        // entry out of m_dstModels. Starting from an empty source list and destinations {A},
        // adding A twice gives sources {A} and no destinations.
        if (!contains(m_srcModels, model)) {
            m_srcModels.push_back(model);
        } else {
            eraseFirst(m_dstModels, model);
        }
    }
}

void DataCache::removeDstModels(const ModelPtrs& models)
{
    eraseFirstOfEach(m_dstModels, models);
}

void DataCache::removeSrcModels(const ModelPtrs& models)
{
    eraseFirstOfEach(m_srcModels, models);
}

void DataCache::clearCachedModels()
{
    m_dstModels.clear();
    m_srcModels.clear();
    m_sceneModels.clear();
}

EngravedLabels DataCache::engravedLabels(const MeshModelPtr& model) const
{
    EngravedLabels out;
    for (const EngravedLabel& e : m_engravedLabels) {
        if (e.model == model) {
            out.push_back(e);
        }
    }
    return out;
}

// Replaces the labels held for this model; an empty list just removes them. The new ones are
// appended as given, and it is their own model field that engravedLabels() later matches.
void DataCache::setEngravedLabels(const MeshModelPtr& model, const EngravedLabels& labels)
{
    m_engravedLabels.erase(std::remove_if(m_engravedLabels.begin(), m_engravedLabels.end(),
                                          [&](const EngravedLabel& e) { return e.model == model; }),
                           m_engravedLabels.end());
    m_engravedLabels.insert(m_engravedLabels.end(), labels.begin(), labels.end());
}

void DataCache::initFontModelMeshes()
{
    for (const ModelPtr& model : sceneModelList()) {
        if (MeshModelPtr mesh = PublicFunc::modelToMeshModel(model)) {
            // Assigning through the index refreshes the entry of a model already known. Entries
            // from earlier calls are not cleared here.
            m_fontModelMeshes[mesh] = mesh->getModelMesh();
        }
    }
}

} // namespace graph
