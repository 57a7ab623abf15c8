#pragma once

#include <memory>
#include <vector>

#include <zrmesh/AABB.h>

#include "graph/GraphTypes.h"
#include "graph/HoleStructure.h"
#include "graph/Model.h"
#include "graph/Object.h"
#include "graph/Support.h"

namespace graph {

// The selection: picked models, supports and drain holes in picking order,
// and the one object under the mouse. It keeps the objects' picked and
// hovered status bits in step with its lists.
class PickContainer {
public:
    PickContainer() = default;
    PickContainer(const PickContainer&) = delete;
    PickContainer& operator=(const PickContainer&) = delete;

    void setPickMode(const PickMode& mode) { m_pickMode = mode; }
    PickMode getPickMode() const { return m_pickMode; }

    // Single mode replaces the list, multi toggles, add only adds.
    void addModel(const ModelPtr& model);
    void removeModel(const ModelPtr& model);
    // True when the list was not empty.
    bool clearModel();
    std::vector<ModelPtr>& getModel() { return m_models; }
    // Combined full box of the picked models; the empty box for none.
    zrmesh::AABB getModelAABB() const;

    void setHoverObject(const std::shared_ptr<Object>& object);
    std::shared_ptr<Object> hoverObject() const { return m_hover; }

    void addSupport(const SupportPtr& support);
    void removeSupport(const SupportPtr& support);
    bool clearSupport();
    std::vector<SupportPtr>& getSupport() { return m_supports; }

    void addHole(const HoleStructurePtr& hole);
    void removeHole(const HoleStructurePtr& hole);
    bool clearHole();
    std::vector<HoleStructurePtr>& holes() { return m_holes; }

    // Forgets models, supports and the hover object without touching their
    // status bits (the scene's objects are being replaced as a whole); the
    // picked holes stay.
    void reset();

private:
    PickMode m_pickMode = PICK_SINGLE;
    std::shared_ptr<Object> m_hover;
    std::vector<ModelPtr> m_models;
    std::vector<SupportPtr> m_supports;
    std::vector<HoleStructurePtr> m_holes;
};

} // namespace graph
