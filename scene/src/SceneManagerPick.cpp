/*
 * Turns window points, rectangles and pick-all requests into changes of the shared PickContainer,
 * which holds the selection, the hover object and the pick mode. A point pick tries the view box
 * first, then the helper for the current render mode, which asks Scene for hits, compares their
 * distances and passes the winner to the container. A hover replaces the hover object, while a
 * click adds to the selection under whatever pick mode is set. Bulk picks therefore switch to
 * PICK_ADD around their loops. The UpdateType handed back tells the caller which kind of update
 * the pick caused.
 */
#include <set>

#include "SceneManagerImpl.h"

#include "graph/BaseFrame.h"
#include "graph/Eraser.h"
#include "graph/ModelManipulation.h"
#include "graph/PickContainer.h"
#include "graph/PublicFunc.h"
#include "graph/Scene.h"
#include "graph/Singleton.h"

namespace graph {

using zrmesh::Vector2;

namespace {

PickContainer* picks()
{
    return Singleton<PickContainer>::instance();
}

Vector2 windowPoint(int x, int y)
{
    return Vector2(static_cast<float>(x), static_cast<float>(y));
}

// Sets the pick mode and puts the caller's back when it goes.
class PickModeScope {
public:
    // The initialiser reads the current mode before the body overwrites it; swapping the two would
    // save the new mode and restore nothing.
    explicit PickModeScope(PickMode mode) : m_saved(picks()->getPickMode()) { picks()->setPickMode(mode); }
    // Runs on early returns too, which rectanglePick() relies on in its several exits.
    ~PickModeScope() { picks()->setPickMode(m_saved); }
    PickModeScope(const PickModeScope&) = delete;
    PickModeScope& operator=(const PickModeScope&) = delete;

private:
    PickMode m_saved;
};

// A hover shows the part (none clears the hover); a click adds it, and a
// click on nothing leaves the selection alone.
template <class Add>
void hoverOrPick(const std::shared_ptr<Object>& part, bool hoverOnly, Add add)
{
    // The add callback runs only for a non-null part, so the lambdas passed in can use the part
    // without a check of their own.
    if (hoverOnly) {
        picks()->setHoverObject(part);
    } else if (part) {
        add();
    }
}

} // namespace

bool SceneManagerImpl::pointPick(UpdateType& u, int x, int y, bool hoverOnly)
{
    u = UPDATE_NONE;
    // The view box takes precedence over whatever lies behind it in the scene: a hit ends the pick
    // here, for a hover as well as a click.
    if (pointPickViewBox(x, y, hoverOnly)) {
        u = UPDATE_VIEW_BOX;
        return true;
    }
    switch (scene()->getRenderMode()) {
    case RENDER_MODE_MODEL:
        return pointPickModelMode(u, x, y, hoverOnly);
    case RENDER_MODE_SUPPORT:
        return pointPickSupportMode(u, x, y, hoverOnly);
    case RENDER_MODE_HOLE:
        return pointPickHoleMode(u, x, y, hoverOnly);
    // Other modes have nothing to pick, yet report true; the caller has to look at u, which is
    // still UPDATE_NONE, to see that nothing changed.
    default:
        return true;
    }
}

bool SceneManagerImpl::pointPickViewBox(int x, int y, bool hoverOnly)
{
    const int view = scene()->pointPickViewBox(windowPoint(x, y));
    // Zero means the box was missed; any other value is used directly as the ViewMode to turn to.
    // A hover reports the hit but leaves the view alone.
    if (view != 0 && !hoverOnly) {
        scene()->setView(static_cast<ViewMode>(view));
    }
    return view != 0;
}

bool SceneManagerImpl::pointPickModel(UpdateType& u, int x, int y, bool hoverOnly)
{
    u = UPDATE_NONE;
    return pointPickModelMode(u, x, y, hoverOnly);
}

// Tries the rotate rings first, then the models, then supports, then holes, and acts on the model
// behind the first that answers. A hit without a model, such as the cut plane or an unattached
// support, counts as a miss.
bool SceneManagerImpl::pointPickModelMode(UpdateType& u, int x, int y, bool hoverOnly)
{
    Scene* s = scene();
    u = UPDATE_NONE;
    bool result = true;
    ModelManipulation* gizmo = s->modelManipulation();
    if (gizmo) {
        const int ring = gizmo->pickRotateAxis(static_cast<float>(x), static_cast<float>(y));
        // Asked after pickRotateAxis() so that it reflects the ring found at this point.
        u = gizmo->needRerenderRotateCircle() ? UPDATE_ROTATE_CIRCLE : UPDATE_NONE;
        // A press on a ring starts a rotation and returns before any model is tested, so a model
        // behind the ring is not added to the selection.
        if (!hoverOnly && ring != 0) {
            gizmo->setDraggingMode(DRAGGING_ROTATE);
            return true;
        }
    }

    const Vector2 point = windowPoint(x, y);
    PickInfo modelPick;
    PickInfo taken;
    bool hit = false;
    // When models exist but none is hit, modelPick.distance is left at FLOAT_MAX, so the
    // comparisons below accept a support or hole at any smaller distance. With no models at all,
    // the support and hole picks fail as well.
    if (s->pointPickModel(modelPick, point)) {
        taken = modelPick;
        hit = true;
    } else {
        // A support or hole hit stands for the model it belongs to.
        PickInfo partPick;
        if (s->pointPickSupport(partPick, point) && partPick.distance < modelPick.distance) {
            taken = partPick;
            hit = true;
        } else {
            PickInfo holePick;
            if (s->pointPickHole(holePick, point) && holePick.distance < modelPick.distance) {
                taken = holePick;
                hit = true;
            }
        }
    }
    const ModelPtr model = hit ? taken.model : nullptr;

    if (model) {
        if (hoverOnly) {
            picks()->setHoverObject(model);
            // The pin is placed only on a mesh model without supports, and only while facet
            // picking is enabled; other hovered models just get the hover.
            if (s->isFacetPickEnabled() && PublicFunc::isMeshModel(model) && model->supports().empty()) {
                s->updateDrawingPin(taken.point, taken.normal, model);
                u = UPDATE_DRAWING_PIN;
            }
        } else {
            // The press may become a drag, so the gizmo is put into translate mode before the
            // model is added.
            if (gizmo) {
                gizmo->setDraggingMode(DRAGGING_TRANSLATE);
            }
            picks()->addModel(model);
        }
    } else {
        result = false;
        s->resetDrawingPin();
        // A click into empty space keeps the selection: clearing it is the caller's choice.
        if (hoverOnly) {
            picks()->setHoverObject(nullptr);
        }
    }
    updateManipulation();
    // A pending update of the scene outranks the ring or pin update chosen above; without one, the
    // earlier choice stands.
    if (s->pendingUpdate() != UPDATE_NONE) {
        u = s->pendingUpdate();
    }
    return result;
}

bool SceneManagerImpl::pointPickSupportMode(UpdateType& u, int x, int y, bool hoverOnly)
{
    u = UPDATE_NONE;
    // Outside the support mode no pick is made; the result then only says whether supports are
    // selected.
    if (getRenderMode() != RENDER_MODE_SUPPORT) {
        return !picks()->getSupport().empty();
    }
    Scene* s = scene();
    const Vector2 point = windowPoint(x, y);
    PickInfo supportPick;
    bool taken = false;
    // The support wins only if nothing is strictly nearer. With a support at 40 and a model at 35
    // the model hides it; with both at 40 the support is taken.
    if (s->pointPickSupport(supportPick, point)) {
        // A model or a hole in front hides the support.
        PickInfo modelPick;
        PickInfo holePick;
        const bool modelNearer = s->pointPickModel(modelPick, point) && modelPick.distance < supportPick.distance;
        const bool holeNearer = s->pointPickHole(holePick, point) && holePick.distance < supportPick.distance;
        taken = !modelNearer && !holeNearer && supportPick.support;
    }
    // Nulling the pointer makes a hidden support behave like a miss: a hover clears the hover
    // object and a click adds nothing.
    if (!taken) {
        supportPick.support = nullptr;
    }
    hoverOrPick(supportPick.support, hoverOnly, [&] { picks()->addSupport(supportPick.support); });
    // Set on a miss too, because the hover may just have been cleared.
    u = UPDATE_SUPPORT;
    return taken;
}

bool SceneManagerImpl::pointPickHoleMode(UpdateType& u, int x, int y, bool hoverOnly)
{
    Scene* s = scene();
    u = UPDATE_NONE;
    const Vector2 point = windowPoint(x, y);
    PickInfo holePick;
    bool taken = false;
    // Mirrors the support mode with the roles exchanged: a hole at 20 behind a support at 15 is
    // rejected, and a tie goes to the hole.
    if (s->pointPickHole(holePick, point)) {
        PickInfo modelPick;
        PickInfo supportPick;
        const bool modelNearer = s->pointPickModel(modelPick, point) && modelPick.distance < holePick.distance;
        const bool supportNearer =
            s->pointPickSupport(supportPick, point) && supportPick.distance < holePick.distance;
        taken = !modelNearer && !supportNearer && holePick.hole;
    }
    if (!taken) {
        holePick.hole = nullptr;
    }
    hoverOrPick(holePick.hole, hoverOnly, [&] { picks()->addHole(holePick.hole); });
    u = UPDATE_HOLE;
    return taken;
}

bool SceneManagerImpl::pointPickSelectedModel(int x, int y)
{
    // A copy of the selection is tested, so the scene works on a fixed list.
    const std::vector<ModelPtr> picked = picks()->getModel();
    return scene()->pointPickSelectedModel(windowPoint(x, y), picked);
}

bool SceneManagerImpl::pointPickFrame(UpdateType& u, int x, int y)
{
    // The view found for the frame side stays local; the caller learns only the hit and the
    // scene's pending update.
    ViewMode view = VIEW_HOME;
    const bool hit = scene()->pointPickFrame(view, windowPoint(x, y));
    u = scene()->pendingUpdate();
    return hit;
}

bool SceneManagerImpl::pointPickEraser(UpdateType& u, int x, int y, bool hoverOnly)
{
    (void)hoverOnly;
    Scene* s = scene();
    PickInfo info;
    const bool hit = s->pointPickEraser(info, windowPoint(x, y));
    // The brush can be hovered only where it is a scene object.
    picks()->setHoverObject(hit ? std::dynamic_pointer_cast<Object>(s->eraser()) : nullptr);
    u = s->pendingUpdate();
    return hit;
}

bool SceneManagerImpl::pickAll(UpdateType& u)
{
    u = UPDATE_NONE;
    switch (scene()->getRenderMode()) {
    case RENDER_MODE_MODEL:
        return pickAllModelMode(u);
    case RENDER_MODE_SUPPORT:
        return pickAllSupportMode(u);
    default:
        return false;
    }
}

bool SceneManagerImpl::pickAllModelMode(UpdateType& u)
{
    if (getRenderMode() != RENDER_MODE_MODEL) {
        u = UPDATE_NONE;
        return false;
    }
    const std::vector<ModelPtr>& models = scene()->getModel();
    {
        // The inner block ends the scope early, so the caller's pick mode is back before the gizmo
        // and the pending update are dealt with.
        PickModeScope add(PICK_ADD);
        for (const ModelPtr& model : models) {
            if (!model->isPicked()) {
                picks()->addModel(model);
            }
        }
    }
    updateManipulation();
    u = scene()->pendingUpdate();
    // True whenever the scene holds models, even if all of them were picked already and nothing
    // was added.
    return !models.empty();
}

bool SceneManagerImpl::pickAllSupportMode(UpdateType& u)
{
    if (getRenderMode() != RENDER_MODE_SUPPORT) {
        u = UPDATE_NONE;
        return false;
    }
    const std::vector<ModelPtr>& models = scene()->getModel();
    {
        PickModeScope add(PICK_ADD);
        for (const ModelPtr& model : models) {
            // Walks the supports through their models, so supports attached to no model are not
            // reached here.
            for (const SupportPtr& support : model->supports()) {
                picks()->addSupport(support);
            }
        }
    }
    u = scene()->pendingUpdate();
    return !models.empty();
}

bool SceneManagerImpl::pickModels(UpdateType& u, std::vector<ModelPtr> models)
{
    // An empty list or a wrong mode leaves the present selection untouched, since this test comes
    // before the clearing.
    if (models.empty() || getRenderMode() != RENDER_MODE_MODEL) {
        u = UPDATE_NONE;
        return false;
    }
    clearPickedModels();
    // Left in add mode until the caller's next press sets the mode.
    picks()->setPickMode(PICK_ADD);
    for (const ModelPtr& model : models) {
        picks()->addModel(model);
    }
    u = UPDATE_MODEL;
    return true;
}

bool SceneManagerImpl::rectanglePick(UpdateType& u, int x0, int y0, int x1, int y1)
{
    u = UPDATE_NONE;
    Scene* s = scene();
    const Vector2 corner1 = windowPoint(x0, y0);
    const Vector2 corner2 = windowPoint(x1, y1);
    // Covers both modes below, so hits add to the selection whatever mode the caller had set.
    PickModeScope add(PICK_ADD);
    switch (s->getRenderMode()) {
    case RENDER_MODE_SUPPORT: {
        std::vector<PickInfo> infos;
        if (!s->rectanglePickSupport(infos, corner1, corner2)) {
            return false;
        }
        for (const PickInfo& info : infos) {
            picks()->addSupport(info.support);
        }
        u = UPDATE_SUPPORT;
        return true;
    }
    case RENDER_MODE_MODEL: {
        std::vector<PickInfo> infos;
        bool found = s->rectanglePick(infos, corner1, corner2);
        if (!found) {
            // A model whose supports lie in the rectangle is picked through them.
            infos.clear();
            found = s->rectanglePickSupport(infos, corner1, corner2);
        }
        if (found) {
            // A support search gives one record per support, so a model with three supports in the
            // rectangle appears three times; the set lets it through once. Records without a model
            // are skipped.
            std::set<Model*> seen;
            for (const PickInfo& info : infos) {
                if (info.model && seen.insert(info.model.get()).second) {
                    picks()->addModel(info.model);
                }
            }
            u = UPDATE_MODEL;
        }
        updateManipulation();
        return found;
    }
    default:
        return false;
    }
}

bool SceneManagerImpl::clearPickedModels()
{
    // The hover is dropped along with the selection, but the result speaks only of the selection.
    picks()->setHoverObject(nullptr);
    return picks()->clearModel();
}

bool SceneManagerImpl::clearPickedSupports()
{
    picks()->setHoverObject(nullptr);
    return picks()->clearSupport();
}

bool SceneManagerImpl::clearFramePickedStatus()
{
    BaseFrame* frame = scene()->getBaseFrame();
    return frame && frame->resetPickedFrame();
}

bool SceneManagerImpl::clearHighlightStatus()
{
    if (picks()->hoverObject()) {
        picks()->setHoverObject(nullptr);
        return true;
    }
    scene()->showPickedFacet(false);
    return false;
}

void SceneManagerImpl::toggleModel(ModelPtr model)
{
    picks()->setPickMode(PICK_MULTI);
    picks()->addModel(model);
    updateManipulation();
}

void SceneManagerImpl::updateManipulation()
{
    // There may be no gizmo, in which case there is no circle to match to the selection.
    ModelManipulation* gizmo = scene()->modelManipulation();
    if (!gizmo) {
        return;
    }
    if (picks()->getModel().empty()) {
        gizmo->hideRotateCircle();
    } else {
        gizmo->showRotateCircle();
    }
}

} // namespace graph
