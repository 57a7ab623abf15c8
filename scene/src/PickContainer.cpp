/*
 * Holds what the user has picked, in separate lists of models, supports and holes, plus one
 * hovered object. The list methods pass through three shared templates that keep list membership
 * and the PICKED status bit in step. The pick mode decides whether an add replaces, extends or
 * toggles the selection.
 */
#include "graph/PickContainer.h"

#include <algorithm>

#include "graph/PublicFunc.h"

namespace graph {

namespace {

// In single mode a new object replaces the list, while one already picked leaves the list as it
// is, even if others are picked with it. In multi mode a second add of the same object removes it
// again. Null is ignored.
template <class T>
void addPicked(std::vector<std::shared_ptr<T>>& list, const std::shared_ptr<T>& object, PickMode mode)
{
    if (!object) {
        return;
    }
    auto it = std::find(list.begin(), list.end(), object);
    if (it == list.end()) {
        if (mode == PICK_SINGLE) {
            for (const auto& o : list) {
                o->unsetStatus(RENDER_STATUS_PICKED);
            }
            list.clear();
        }
        list.push_back(object);
        object->setStatus(RENDER_STATUS_PICKED);
    } else if (mode == PICK_MULTI) {
        // The status is cleared before the erase because object may refer to the very list element
        // that erase destroys.
        object->unsetStatus(RENDER_STATUS_PICKED);
        list.erase(it);
    }
}

template <class T>
void removePicked(std::vector<std::shared_ptr<T>>& list, const std::shared_ptr<T>& object)
{
    if (!object) {
        return;
    }
    auto it = std::find(list.begin(), list.end(), object);
    if (it != list.end()) {
        // Keep the object alive while its hook runs.
        std::shared_ptr<T> keep = *it;
        list.erase(it);
        keep->unsetStatus(RENDER_STATUS_PICKED);
    }
}

// Returns true only when something was picked, so a caller can tell whether the selection changed.
template <class T>
bool clearPicked(std::vector<std::shared_ptr<T>>& list)
{
    if (list.empty()) {
        return false;
    }
    for (const auto& o : list) {
        o->unsetStatus(RENDER_STATUS_PICKED);
    }
    list.clear();
    return true;
}

} // namespace

void PickContainer::addModel(const ModelPtr& model)
{
    addPicked(m_models, model, m_pickMode);
}

void PickContainer::removeModel(const ModelPtr& model)
{
    removePicked(m_models, model);
}

bool PickContainer::clearModel()
{
    return clearPicked(m_models);
}

zrmesh::AABB PickContainer::getModelAABB() const
{
    return PublicFunc::getModelAABB(m_models, true);
}

// The old object loses the HOVERED bit before the new one gains it; passing null just ends the
// hover.
void PickContainer::setHoverObject(const std::shared_ptr<Object>& object)
{
    if (object == m_hover) {
        return;
    }
    if (m_hover) {
        m_hover->unsetStatus(RENDER_STATUS_HOVERED);
    }
    m_hover = object;
    if (m_hover) {
        m_hover->setStatus(RENDER_STATUS_HOVERED);
    }
}

void PickContainer::addSupport(const SupportPtr& support)
{
    addPicked(m_supports, support, m_pickMode);
}

void PickContainer::removeSupport(const SupportPtr& support)
{
    removePicked(m_supports, support);
}

bool PickContainer::clearSupport()
{
    return clearPicked(m_supports);
}

void PickContainer::addHole(const HoleStructurePtr& hole)
{
    addPicked(m_holes, hole, m_pickMode);
}

void PickContainer::removeHole(const HoleStructurePtr& hole)
{
    removePicked(m_holes, hole);
}

bool PickContainer::clearHole()
{
    return clearPicked(m_holes);
}

// Drops these references without calling unsetStatus, unlike the clear methods, so the objects'
// status bits stay as they are.
void PickContainer::reset()
{
    m_models.clear();
    m_supports.clear();
    m_hover.reset();
}

} // namespace graph
