// Drain holes: the preview under the mouse, placing, removing and
// reshaping, each change a command of the hole mode's history.
#include <cmath>

#include "EditManagerImpl.h"
#include "graph/DataCache.h"
#include "graph/HoleAddCommand.h"
#include "graph/HoleRemoveCommand.h"
#include "graph/HoleUpdateCommand.h"
#include "graph/ModelHoleClearCommand.h"
#include "graph/PickContainer.h"
#include "graph/Scene.h"
#include "graph/Singleton.h"

namespace graph {

namespace {

// A normal component up to this size counts as zero, and two hole measures this close count as
// equal.
constexpr float kFlat = 0.001f;

Scene* holeScene()
{
    return Singleton<Scene>::instance();
}

PickContainer* holePicks()
{
    return Singleton<PickContainer>::instance();
}

bool inHoleMode(const Scene& scene)
{
    return scene.getRenderMode() == RENDER_MODE_HOLE && !scene.getModel().empty();
}

bool holesPicked()
{
    return holeScene()->getRenderMode() == RENDER_MODE_HOLE && !holePicks()->holes().empty();
}

} // namespace

// A false result leaves axis untouched. For the normal (0.6, 0, -0.8), direction 1 gives (0, 0,
// -1), 2 and 3 both give (1, 0, 0), 4 gives false because y is flat, and any other value gives the
// normal itself.
bool EditManagerImpl::holeAxis(const zrmesh::Vector3& n, int direction, zrmesh::Vector3& axis)
{
    switch (direction) {
    case 1:
        if (std::fabs(n.z) <= kFlat) {
            return false;
        }
        axis = zrmesh::Vector3(0.0f, 0.0f, n.z > 0.0f ? 1.0f : -1.0f);
        return true;
    case 2: {
        if (std::fabs(n.x) <= kFlat && std::fabs(n.y) <= kFlat) {
            return false;
        }
        // The check above keeps a zero-length vector away from normalise: a normal straight up or
        // down has no horizontal part.
        axis = zrmesh::Vector3(n.x, n.y, 0.0f);
        axis.normalise();
        return true;
    }
    case 3:
        if (std::fabs(n.x) <= kFlat) {
            return false;
        }
        axis = zrmesh::Vector3(n.x > kFlat ? 1.0f : -1.0f, 0.0f, 0.0f);
        return true;
    case 4:
        if (std::fabs(n.y) <= kFlat) {
            return false;
        }
        axis = zrmesh::Vector3(0.0f, n.y > kFlat ? 1.0f : -1.0f, 0.0f);
        return true;
    default:
        axis = n;
        return true;
    }
}

// Returns -1 when the mode is wrong or no model is hit and no preview was showing. If one was, the
// same case gives 0, because the preview has been taken away.
int EditManagerImpl::addHole(int x, int y, const HoleParam& param, bool preview)
{
    Scene* s = holeScene();
    HoleStructurePtr previous = s->previewHole();
    // The preview goes first, so that every early return below leaves none on the scene.
    s->setPreviewHole(nullptr);
    const int nothing = previous ? 0 : -1;
    if (!inHoleMode(*s)) {
        return nothing;
    }
    PickInfo pick;
    if (!s->pointPickModel(pick, zrmesh::Vector2(static_cast<float>(x), static_cast<float>(y))) || !pick.model) {
        return nothing;
    }
    // An existing preview object is used again, so placing after a preview records that same hole
    // with its values set afresh.
    HoleStructurePtr hole = previous ? previous : std::make_shared<HoleStructure>();
    hole->setParam(param);
    hole->setParentModel(pick.model);
    zrmesh::Vector3 axis;
    if (!holeAxis(pick.normal, param.direction, axis)) {
        return 0;
    }
    hole->setPosition(pick.point);
    hole->setNormal(axis);
    if (preview) {
        s->setPreviewHole(hole);
        return 0;
    }
    record(new HoleAddCommand(hole, pick.model));
    return 0;
}

int EditManagerImpl::removeHole(int x, int y)
{
    Scene* s = holeScene();
    if (!inHoleMode(*s)) {
        return -1;
    }
    const zrmesh::Vector2 at(static_cast<float>(x), static_cast<float>(y));
    PickInfo hole;
    if (!s->pointPickHole(hole, at)) {
        return 0;
    }
    // Only a hole the eye sees goes: nothing of a model or a support in front.
    PickInfo model;
    PickInfo support;
    // With the hole at distance 10 and a model at 8, the hole stays. At equal distances it goes,
    // since only a strictly nearer surface hides it.
    if ((s->pointPickModel(model, at) && hole.distance > model.distance) ||
        (s->pointPickSupport(support, at) && hole.distance > support.distance)) {
        return 0;
    }
    if (hole.hole && hole.model) {
        PickContainer* picked = holePicks();
        // The selection and the hover let go of the hole before the command runs, so neither keeps
        // pointing to a removed hole.
        picked->removeHole(hole.hole);
        if (picked->hoverObject() == hole.hole) {
            picked->setHoverObject(nullptr);
        }
        record(new HoleRemoveCommand({hole.hole}));
    }
    return 0;
}

int EditManagerImpl::removePickedHoles()
{
    if (!holesPicked()) {
        return -1;
    }
    const HoleStructurePtrs holes = holePicks()->holes();
    record(new HoleRemoveCommand(holes));
    return 0;
}

int EditManagerImpl::removeModelHoles(const ModelPtrs& models, bool undoable)
{
    bool any = false;
    for (const ModelPtr& model : models) {
        any = any || (model && !model->holes().empty());
    }
    if (!any) {
        return -1;
    }
    if (undoable) {
        record(new ModelHoleClearCommand(models));
        return 0;
    }
    const bool holeMode = holeScene()->getRenderMode() == RENDER_MODE_HOLE;
    for (const ModelPtr& model : models) {
        if (!model) {
            continue;
        }
        if (holeMode) {
            // The cache entries are named by the model's own hole list, so this must come before
            // clearHoles.
            Singleton<DataCache>::instance()->removeCachedHole(model->holes());
        }
        model->clearHoles();
    }
    return 0;
}

int EditManagerImpl::updatePickedHole(const HoleParam& param)
{
    if (!holesPicked()) {
        return -1;
    }
    auto* command = new HoleUpdateCommand(holePicks()->holes(), param);
    // A command that would change nothing is deleted here and not recorded, so the history gets no
    // empty step.
    if (!command->needUpdate()) {
        delete command;
        return -1;
    }
    record(command);
    return 0;
}

int EditManagerImpl::getPickedHoleParam(HoleParam& param)
{
    if (!holesPicked()) {
        return -1;
    }
    const HoleStructurePtrs& holes = holePicks()->holes();
    HoleParam out = holes.front()->param();
    // A result of -1 marks a measure on which the holes differ, and it sticks: sizes 2, 3, 2 give
    // -1 at the second hole, and the third is no longer compared.
    auto merge = [](float& common, float value) {
        if (common != -1.0f && std::fabs(value - common) > kFlat) {
            common = -1.0f;
        }
    };
    for (size_t i = 1; i < holes.size(); ++i) {
        const HoleParam& p = holes[i]->param();
        merge(out.size, p.size);
        merge(out.bottomSize, p.bottomSize);
        merge(out.depth, p.depth);
    }
    param = out;
    return 0;
}

// Asks the selection alone; unlike holesPicked, it does not look at the render mode.
bool EditManagerImpl::hasHoldPicked()
{
    return !holePicks()->holes().empty();
}

void EditManagerImpl::resetPreviewHole()
{
    holeScene()->setPreviewHole(nullptr);
}

int EditManagerImpl::getPickedModelHoleCount()
{
    int count = 0;
    for (const ModelPtr& model : holePicks()->getModel()) {
        count += static_cast<int>(model->holes().size());
    }
    return count;
}

} // namespace graph
