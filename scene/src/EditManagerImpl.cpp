/*
 * Turns edits of whole models into commands and hands them to the shared command manager, which
 * runs them and serves undo and redo. Edits of the selection mostly pass through recordForPicked,
 * which checks the mode and the selection first; edits of a given list pass through
 * recordForGiven, which only refuses an empty list. Mouse drags take another path: a press is
 * remembered, the first real movement starts the gizmo's drag, and the release ends it. The scene
 * holds plain pointers to this object's gizmo and cut plane, so they are attached by the dragging
 * mode and detached on destruction.
 */
#include "EditManagerImpl.h"
#include "EditOperationGuard.h"

#include <cstdio>
#include <exception>
#include <functional>
#include <new>
#include <stdexcept>

#include <zrmesh/Math.h>
#include <zrmesh/MeshBoolean.h>

#include "graph/BaseFrame.h"
#include "graph/CommandManager.h"
#include "graph/ExtruderCommand.h"
#include "graph/MirrorCommand.h"
#include "graph/ModelLayout.h"
#include "graph/ModelListCommands.h"
#include "graph/MoveCommand.h"
#include "graph/PickContainer.h"
#include "graph/PlatformSpot.h"
#include "graph/PositionCommands.h"
#include "graph/RotateCommand.h"
#include "graph/RotationResetCommand.h"
#include "graph/ScaleCommand.h"
#include "graph/Scene.h"
#include "graph/Singleton.h"

namespace graph {
namespace {

Scene* scene()
{
    return Singleton<Scene>::instance();
}

PickContainer* picks()
{
    return Singleton<PickContainer>::instance();
}

CommandManager* commands()
{
    return Singleton<CommandManager>::instance();
}

// The extruder calls read this after their command has run, so their result tells whether the
// scene now waits for an update, not just whether a command was recorded.
bool redrawPending()
{
    return scene()->pendingUpdate() != UPDATE_NONE;
}

// Width, depth and height of the platform; false when the scene has no frame.
bool frameSize(zrmesh::Vector3& size)
{
    const BaseFrame* frame = scene()->getBaseFrame();
    if (!frame) {
        return false;
    }
    // The frame's own size gives the height it shows (which follows the
    // models in a tall volume); the build height is the top of its region.
    size = frame->getFrameSize();
    size.z = frame->getBoundingBox().max.z;
    return true;
}

} // namespace

EditManagerImpl::EditManagerImpl() = default;

// The kit stays bound: that is uninitialize's job.
EditManagerImpl::~EditManagerImpl()
{
    // The scene outlives this object's members and holds bare pointers to them. Only pointers to
    // this object's own members are cleared, so another manager's gizmo or plane stays attached.
    if (scene()->modelManipulation() == &m_modelManipulation) {
        scene()->setModelManipulation(nullptr);
    }
    if (scene()->cutPlane() == &m_cutPlane) {
        scene()->setCutPlane(nullptr);
    }
}

bool EditManagerImpl::canEdit()
{
    return scene()->getRenderMode() == RENDER_MODE_MODEL && !picks()->getModel().empty();
}

bool EditManagerImpl::record(Command* command)
{
    return commands()->callCommand(command, true);
}

void EditManagerImpl::refreshGizmo()
{
    m_modelManipulation.update();
}

// The maker runs only after canEdit holds, so it can count on a selection that is not empty. It is
// called before this method returns, which lets callers capture their arguments by reference. True
// means that a command was handed over; the result of record is not passed on.
bool EditManagerImpl::recordForPicked(const std::function<Command*(const ModelPtrs&)>& make, bool refresh)
{
    if (!canEdit()) {
        return false;
    }
    record(make(picks()->getModel()));
    if (refresh) {
        refreshGizmo();
    }
    return true;
}

// Unlike recordForPicked, this looks at neither the render mode nor the selection, so the list
// given is the only condition.
bool EditManagerImpl::recordForGiven(const ModelPtrs& models, const std::function<Command*(const ModelPtrs&)>& make)
{
    if (models.empty()) {
        return false;
    }
    record(make(models));
    refreshGizmo();
    return true;
}

bool EditManagerImpl::initialize(const QString& kitPath)
{
    return zrmesh::MeshBoolean::init(kitPath.toUtf8().toStdString());
}

void EditManagerImpl::uninitialize()
{
    zrmesh::MeshBoolean::uninit();
}

namespace {

// The models join the selection, whatever the pick mode says.
void joinSelection(const ModelPtrs& models)
{
    // The user's pick mode is saved and put back, because PICK_ADD is needed only while the models
    // are added.
    const PickMode mode = picks()->getPickMode();
    picks()->setPickMode(PICK_ADD);
    for (const ModelPtr& model : models) {
        picks()->addModel(model);
    }
    picks()->setPickMode(mode);
}

} // namespace

bool EditManagerImpl::addModel(const ModelPtrs& models, ExtruderType type, bool pick)
{
    if (models.empty()) {
        return false;
    }
    // The extruder is set directly on the models, before the command exists, so it is not a step
    // of its own in the history. The list must hold no null entry, as each is dereferenced here.
    for (const ModelPtr& model : models) {
        model->setExtruder(type);
    }
    if (pick) {
        joinSelection(models);
    }
    record(new AddCommand(models));
    refreshGizmo();
    return true;
}

bool EditManagerImpl::deleteModel(const ModelPtrs& models)
{
    return recordForGiven(models, [](const ModelPtrs& given) { return new DeleteCommand(given); });
}

bool EditManagerImpl::centerModel(const ModelPtrs& models)
{
    return recordForGiven(models, [](const ModelPtrs& given) { return new PositionCenterCommand(given); });
}

bool EditManagerImpl::centerAndPlatformModel(const ModelPtrs& models)
{
    return recordForGiven(models, [](const ModelPtrs& given) { return new PositionCenterAndPlatformCommand(given); });
}

// Returns 0 on success, 1 when editing is not possible or no copy came out, and otherwise the
// failure code of the guarded copying. The scene's selection changes only on success.
int EditManagerImpl::duplicatePickedModel(ModelPtrs* noRoom)
{
    if (!canEdit()) {
        return 1;
    }
    const ModelPtrs sources = picks()->getModel();
    ModelPtrs copies;
    const int failure = runGuarded("Unknown Error: %s\n", [&]() {
        for (const ModelPtr& source : sources) {
            // A source that yields no copy is skipped, so there may be fewer copies than sources,
            // and the two lists must not be matched by index.
            if (ModelPtr copy = source->duplicate()) {
                copies.push_back(copy);
            }
        }
        // Named only once every copy exists, so a failed copy leaves the
        // name table as it was.
        for (const ModelPtr& copy : copies) {
            scene()->setModelFileInfo(copy, copy->pureName(), -1);
        }
        return 0;
    });
    // Leaving here means that nothing has been placed, recorded or selected yet.
    if (failure != 0) {
        return failure;
    }
    if (copies.empty()) {
        return 1;
    }
    zrmesh::Vector3 size;
    frameSize(size);
    // Copies keep the height of their sources.
    const std::vector<zrmesh::Vector3> moves =
        placeOnPlatform(size.x, size.y, scene()->getModel(), copies, kNewModelSpace, true, noRoom);
    // Move i belongs to copy i, so the copies must keep their order between the placement and this
    // loop.
    for (size_t i = 0; i < copies.size(); ++i) {
        const ModelPtr& copy = copies[i];
        copy->translate(moves[i], true);
        // A later reset of the copy returns it here, not onto its source.
        copy->setInitMatrix(copy->fullTransformedMatrix());
        // This must follow the reading of the full matrix: the placement now lives in the initial
        // matrix, and the copy's own transform starts again from identity.
        copy->setTransformedMatrix(zrmesh::Matrix4::identity);
    }
    record(new DuplicateCommand(copies));
    // What was made last is what the next step works on.
    picks()->clearModel();
    // Joining only adds, so without the clearing above the sources would stay selected beside
    // their copies.
    joinSelection(copies);
    refreshGizmo();
    return 0;
}

bool EditManagerImpl::deletePickedModel()
{
    return recordForPicked([](const ModelPtrs& picked) { return new DeleteCommand(picked); }, true);
}

bool EditManagerImpl::translatePickedModel(float x, float y, float z)
{
    return recordForPicked(
        [&](const ModelPtrs& picked) { return new MoveCommand(picked, zrmesh::Vector3(x, y, z)); }, true);
}

bool EditManagerImpl::rotatePickedModel(float x, float y, float z, float angle)
{
    return recordForPicked(
        [&](const ModelPtrs& picked) {
            // The angle arrives in degrees and the command takes radians: 90 becomes about 1.571.
            return new RotateCommand(picked, zrmesh::Vector3(x, y, z), angle * zrmesh::Math::deg2Rad);
        },
        true);
}

bool EditManagerImpl::platformPickedModel()
{
    return recordForPicked([](const ModelPtrs& picked) { return new PositionPlatformCommand(picked); }, true);
}

bool EditManagerImpl::platformPickedModelInd()
{
    return recordForPicked([](const ModelPtrs& picked) { return new PositionPlatformIndCommand(picked); }, true);
}

// Needs the model render mode but no selection, since the model is given directly.
bool EditManagerImpl::platformModel(ModelPtr& model)
{
    if (scene()->getRenderMode() != RENDER_MODE_MODEL || !model) {
        return false;
    }
    record(new PositionPlatformCommand(model));
    refreshGizmo();
    return true;
}

bool EditManagerImpl::centerPickedModel()
{
    return recordForPicked([](const ModelPtrs& picked) { return new PositionCenterCommand(picked); }, true);
}

bool EditManagerImpl::maximizePickedModel(bool keepRatio, float margin)
{
    zrmesh::Vector3 size;
    // Without a platform there is nothing to fill.
    if (!canEdit() || !frameSize(size)) {
        return false;
    }
    // The height passed on is the top of the build region, as frameSize sets it, not the height
    // the frame shows at the moment.
    record(new ScaleMaximizeCommand(picks()->getModel(), size.x, size.y, size.z, keepRatio, margin));
    refreshGizmo();
    return true;
}

bool EditManagerImpl::scalePickedModel(float x, float y, float z)
{
    return recordForPicked(
        [&](const ModelPtrs& picked) { return new ScaleCommand(picked, zrmesh::Vector3(x, y, z)); }, false);
}

bool EditManagerImpl::resetPickedModelPosition()
{
    return recordForPicked([](const ModelPtrs& picked) { return new PositionResetCommand(picked); }, true);
}

bool EditManagerImpl::resetModelRotation(ModelPtr& model)
{
    if (scene()->getRenderMode() != RENDER_MODE_MODEL || !model) {
        return false;
    }
    record(new RotationResetCommand(model));
    refreshGizmo();
    return true;
}

bool EditManagerImpl::resetPickedModelRotation()
{
    return recordForPicked([](const ModelPtrs& picked) { return new RotationResetCommand(picked); }, true);
}

bool EditManagerImpl::resetPickedModelScale()
{
    return recordForPicked([](const ModelPtrs& picked) { return new ScaleResetCommand(picked); }, false);
}

bool EditManagerImpl::setPickedModelExtruder(const ExtruderType& type)
{
    // The order of the two operands matters: the command runs first, and only then is the pending
    // update read. False can therefore mean that nothing was recorded or that no update is
    // waiting.
    return recordForPicked([&](const ModelPtrs& picked) { return new ExtruderCommand(picked, type); }, false) &&
           redrawPending();
}

bool EditManagerImpl::resetPickedModelExtruder()
{
    return recordForPicked([](const ModelPtrs& picked) { return new ExtruderResetCommand(picked); }, false) &&
           redrawPending();
}

// Works on every model of the scene, whatever is picked and whatever the render mode is.
bool EditManagerImpl::resetModelExtruder(const ExtruderType& type)
{
    const ModelPtrs& models = scene()->getModel();
    if (models.empty()) {
        return false;
    }
    record(new ModelExtruderResetCommand(models, type));
    return redrawPending();
}

// At most one of the gizmo and the cut plane is attached afterwards. Any mode other than
// translate, rotate, scale and 4 detaches both.
void EditManagerImpl::setDraggingMode(const DraggingMode& mode)
{
    if (mode == DRAGGING_TRANSLATE || mode == DRAGGING_ROTATE || mode == DRAGGING_SCALE) {
        scene()->setModelManipulation(&m_modelManipulation);
        m_modelManipulation.setDraggingMode(mode);
    } else {
        m_modelManipulation.setDraggingMode(DRAGGING_NONE);
        scene()->setModelManipulation(nullptr);
    }
    // Mode 4 is the cut plane's.
    scene()->setCutPlane(static_cast<int>(mode) == 4 ? &m_cutPlane : nullptr);
}

DraggingMode EditManagerImpl::draggingMode()
{
    return m_modelManipulation.draggingMode();
}

void EditManagerImpl::beginDragPickedModel(int x, int y)
{
    if (draggingMode() == DRAGGING_NONE) {
        return;
    }
    // Only the press point is kept here. The gizmo hears of the drag at the first movement, so a
    // plain click does not start one.
    m_dragStartX = x;
    m_dragStartY = y;
    m_dragStarted = false;
}

void EditManagerImpl::dragPickedModel(int x, int y, bool alongZ)
{
    if (!canEdit() || draggingMode() == DRAGGING_NONE) {
        return;
    }
    if (!m_dragStarted) {
        // A press without movement is no drag.
        if (x == m_dragStartX && y == m_dragStartY) {
            return;
        }
        // The drag begins at the press point, not at the current one, so the first step covers the
        // whole way: a press at (100, 50) and a move to (104, 50) drag by 4 pixels.
        m_modelManipulation.beginDrag(zrmesh::Vector2(float(m_dragStartX), float(m_dragStartY)));
        m_dragStarted = true;
    }
    m_modelManipulation.drag(zrmesh::Vector2(float(x), float(y)), alongZ);
}

void EditManagerImpl::getDragTextInfo(TextInfo& x, TextInfo& y, TextInfo& z)
{
    if (draggingMode() == DRAGGING_NONE) {
        return;
    }
    x = m_modelManipulation.xText();
    y = m_modelManipulation.yText();
    z = m_modelManipulation.zText();
}

void EditManagerImpl::endDragPickedModel()
{
    // A press that never moved has no drag to end, so endDrag is called only to match an earlier
    // beginDrag.
    if (draggingMode() == DRAGGING_NONE || !m_dragStarted) {
        return;
    }
    m_modelManipulation.endDrag();
    m_dragStarted = false;
}

bool EditManagerImpl::canUndo()
{
    return commands()->canUndo();
}

bool EditManagerImpl::canRedo()
{
    return commands()->canRedo();
}

bool EditManagerImpl::undo()
{
    if (scene()->getRenderMode() == RENDER_MODE_PREVIEW) {
        return false;
    }
    const bool done = commands()->undo();
    // The gizmo is updated even when nothing was undone, and the manager's own answer is what the
    // caller gets.
    refreshGizmo();
    return done;
}

bool EditManagerImpl::redo()
{
    if (scene()->getRenderMode() == RENDER_MODE_PREVIEW) {
        return false;
    }
    const bool done = commands()->redo();
    refreshGizmo();
    return done;
}

int EditManagerImpl::getPickedModelCount()
{
    return int(picks()->getModel().size());
}

// Returns the number of picked models. With 0 the outputs are left as they were, so check the
// result before using them.
int EditManagerImpl::getPickedModelSize(float& x, float& y, float& z)
{
    if (!canEdit()) {
        return 0;
    }
    const zrmesh::Vector3 size = picks()->getModelAABB().getSize();
    x = size.x;
    y = size.y;
    z = size.z;
    return getPickedModelCount();
}

int EditManagerImpl::getPickedModelPosition(float& x, float& y, float& z)
{
    if (!canEdit()) {
        return 0;
    }
    const zrmesh::AABB box = picks()->getModelAABB();
    const zrmesh::Vector3 centre = box.getCenter();
    x = centre.x;
    y = centre.y;
    // The position is the middle of the box in x and y but its bottom in z. A box from (10, 20, 0)
    // to (30, 60, 40) gives (20, 40, 0).
    z = box.min.z;
    return getPickedModelCount();
}

int EditManagerImpl::getPickedModelSupportCount()
{
    int count = 0;
    for (const ModelPtr& model : picks()->getModel()) {
        // A raft counts as one more support: 12 supports and a raft give 13.
        count += int(model->supports().size()) + (model->supportRaft() ? 1 : 0);
    }
    return count;
}

void EditManagerImpl::clearCommandStack()
{
    commands()->clearCommand();
}

// Needs only a picked model; canEdit is not asked, so the render mode does not matter. The result
// is 0 or -1 rather than a bool.
int EditManagerImpl::mirrorPickedModel(AxisType axis)
{
    const ModelPtrs& picked = picks()->getModel();
    if (picked.empty()) {
        return -1;
    }
    record(new MirrorCommand(picked, axis));
    return 0;
}

} // namespace graph
