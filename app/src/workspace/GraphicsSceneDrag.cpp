// Mouse moves over the 3D view: the drags (models, cut line, pick
// rectangle, cut plane, eraser, camera) and, when none applies, the hover
// feedback of the UI mode.
#include "workspace/GraphicsScene.h"

#include "back/GraphMgr.h"
#include "back/Singleton.h"
#include "back/TaskMgr.h"
#include "back/UiStateMgr.h"

#include <QGraphicsSceneMouseEvent>

namespace {

// Turns each mouse move over the 3D view into one kind of action. The scene's items see the move
// first; one they leave unaccepted goes to doDrag, which carries on a running drag, starts a new
// one or moves the camera, and returns whether it did. Otherwise hover updates the highlight or
// preview of the current mode. The press handler sets pickHit and some of the drag flags read
// here, and the release handler ends what doDrag starts.
GraphMgr* gm() { return Singleton<GraphMgr>::instance(); }
const UiStateMgr* ui() { return Singleton<UiStateMgr>::instance(); }
bool taskBusy() { return Singleton<TaskMgr>::instance()->isBusy(); }

} // namespace

void GraphicsScene::mouseMoveEvent(QGraphicsSceneMouseEvent* e)
{
    // Set before the items see the move, so that a release after it does not snap a model even if
    // an item took the move.
    mouseMoved = true;
    QGraphicsScene::mouseMoveEvent(e);
    if (!e->isAccepted() && doDrag(e))
        return;
    hover(e);
}

bool GraphicsScene::doDrag(QGraphicsSceneMouseEvent* e)
{
    const Qt::KeyboardModifiers modifiers = e->modifiers();
    // Compared for equality, not tested as a bit: Control and Shift held together count as
    // neither.
    const bool shift = modifiers == Qt::ShiftModifier;
    const bool control = modifiers == Qt::ControlModifier;
    const Qt::MouseButtons buttons = e->buttons();
    const bool busy = taskBusy();
    const UiStateMgr* state = ui();
    const UiMode mode = state->uiMode();
    const ModelEditMode editMode = state->modelEditMode();
    const int supportCnt = gm()->getPickedModelSupportCnt();
    const int pickedCnt = gm()->getPickedModelCnt();
    const QPointF pos = getGLPos(e->scenePos());
    const QPointF last = getGLPos(e->lastScenePos());
    const int x = int(pos.x());
    const int y = int(pos.y());

    // Running drags first: only one runs at a time.
    if (draggingModels) {
        // The running drags are tested before any mode, button or modifier, so letting go of
        // Control in the middle of a pick rectangle does not break it off.
        gm()->dragPickedModel(x, y, shift && supportCnt <= 0);
        return true;
    }
    if (scenePainter.isDrawingCutLine()) {
        scenePainter.moveCutLine(pos);
        update();
        return true;
    }
    if (scenePainter.isDrawingPickRect()) {
        scenePainter.movePickRect(pos);
        update();
        return true;
    }
    if (draggingCutPlane) {
        gm()->dragCutPlane(float(pos.x()), float(pos.y()));
        return true;
    }
    if (draggingEraser) {
        gm()->dragEraser(x, y, shift);
        return true;
    }

    // Exactly the left button: with a second button held too, no new drag starts.
    const bool left = buttons == Qt::LeftButton;
    // In support editing a drag that starts on a support moves no rectangle.
    if (control && left &&
        (mode == UiModeModels || (mode == UiModeSupports && !gm()->pointPick(x, y, true)))) {
        // Starts at the position before this move, so the rectangle includes the first step.
        scenePainter.beginDrawPickRect(last);
        scenePainter.movePickRect(pos);
        return true;
    }
    // pickHit comes from the last press. The busy check guards only the start; a drag already
    // running goes on in the first branch above.
    if (!busy && left && mode == UiModeModels && editMode == ModelEditNone && pickHit && pickedCnt > 0 &&
        state->modelRotateMode() == ModelRotateFree) {
        gm()->setPickMode(graph::PICK_ADD);
        // Begun at the previous point and dragged to the present one, so the first step counts:
        // from x 100 to x 104 the models already follow by 4.
        gm()->beginDragPickedModel(int(last.x()), int(last.y()));
        gm()->dragPickedModel(x, y, shift);
        gm()->showPickedFacet(false);
        draggingModels = true;
        return true;
    }
    if (left && state->modelCutDir() == ModelCutDraw && state->modelCutMode() == ModelCutPlane &&
        editMode == ModelEditCut && mode == UiModeModels && pickedCnt > 0) {
        scenePainter.beginDrawCutLine(last);
        scenePainter.moveCutLine(pos);
        return true;
    }

    // The camera.
    const bool freeLeft = left && !pickHit && editMode != ModelEditCut;
    // Shift swaps the left and right buttons: right pans with it and left without it. In cut
    // editing the left button never moves the camera.
    if (buttons == Qt::MiddleButton || (freeLeft && !shift) || (buttons == Qt::RightButton && shift)) {
        gm()->translate(x, y, int(last.x()), int(last.y()));
        return true;
    }
    if ((buttons == Qt::RightButton && !shift) || (freeLeft && shift)) {
        // Rotation takes steps, with y reversed: from (100, 50) to (103, 46) it gets 3 and 4.
        gm()->mouseRotate(x - int(last.x()), int(last.y()) - y);
        return true;
    }
    return false;
}

// Makes the calls a press makes, but with the flag true where the press passes false, so a move
// previews what a click would do.
void GraphicsScene::hover(QGraphicsSceneMouseEvent* e)
{
    const QPointF pos = getGLPos(e->scenePos());
    const int x = int(pos.x());
    const int y = int(pos.y());
    const UiStateMgr* state = ui();
    switch (state->uiMode()) {
    case UiModeModels:
        if (state->modelEditMode() != ModelEditCut)
            gm()->pointPick(x, y, true);
        else if (state->modelCutMode() == ModelCutEraser)
            gm()->pointPickEraser(x, y, true);
        break;
    case UiModeSupports:
        if (e->modifiers() == Qt::ControlModifier) {
            if (!taskBusy())
                gm()->mouseMoveForSupport(x, y, getSupportParam(), true, false);
        } else if (gm()->pointPick(x, y, true)) {
            // Over a support a click deletes instead of adding, so the preview of a new one goes
            // away.
            gm()->resetPreviewedSupport();
        } else if (!taskBusy()) {
            gm()->mouseMoveForSupport(x, y, getSupportParam(), true, true);
        }
        break;
    case UiModeHoles:
        if (state->makeHoleMode() == MakeHoleAdd) {
            gm()->addHole(x, y, getMakeHoleParam(), true);
        } else if (state->makeHoleMode() == MakeHoleDelete) {
            if (gm()->pointPick(x, y, true))
                gm()->resetPreviewedHole();
        }
        break;
    case UiModeLabels:
        gm()->addFontModel(x, y, getFontModelParam(), true);
        break;
    default:
        break;
    }
}
