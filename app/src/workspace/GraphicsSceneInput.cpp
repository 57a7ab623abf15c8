// Presses, releases, double clicks, the wheel, the Control key and the loss
// of focus of the 3D view's scene, by UI mode.
#include "workspace/GraphicsScene.h"

#include "workspace/ModelSubMenu.h"
#include "workspace/SupportEditDlg.h"

#include "flows/CutDlgMgr.h"

#include "back/GraphMgr.h"
#include "back/Singleton.h"
#include "back/TaskMgr.h"
#include "back/UiStateMgr.h"

#include <QGraphicsSceneMouseEvent>
#include <QGraphicsSceneWheelEvent>
#include <QKeyEvent>

#include <cmath>
#include <cstdio>

namespace {

// Turns presses, releases, double clicks, wheel steps and the Control key into picks, edits and
// view changes. A press picks under the cursor and records in pickHit, eraserHit and the drag
// flags what it got; the moves that follow carry the drag on. The release reads those flags to
// tell a click on empty space from a grab, and then ends whatever drag is running. Press, release
// and double click do no further work once a scene item has accepted the event. Losing the focus
// ends the same drags, but applies no cut line or pick rectangle.
GraphMgr* gm() { return Singleton<GraphMgr>::instance(); }
const UiStateMgr* ui() { return Singleton<UiStateMgr>::instance(); }
bool taskBusy() { return Singleton<TaskMgr>::instance()->isBusy(); }

// The mouse did not move between press and release.
bool samePoint(const QPointF& a, const QPointF& b)
{
    // Compares only the two end points: a mouse that went from 10 to 20 and back to 10 still
    // counts as not moved. Where the path matters, mouseMoved is used instead.
    return std::abs(a.x() - b.x()) <= 1e-12 && std::abs(a.y() - b.y()) <= 1e-12;
}

} // namespace

void GraphicsScene::mousePressEvent(QGraphicsSceneMouseEvent* e)
{
    // Reset before the items see the press, so each press starts a new count of movement.
    mouseMoved = false;
    QGraphicsScene::mousePressEvent(e);
    if (e->isAccepted() || e->button() != Qt::LeftButton)
        return;
    const QPointF gl = getGLPos(e->scenePos());
    const int x = int(gl.x());
    const int y = int(gl.y());
    const bool control = e->modifiers() == Qt::ControlModifier;
    // Set before the switch, because the picks below are to run in this mode.
    gm()->setPickMode(control ? graph::PICK_MULTI : graph::PICK_SINGLE);

    const UiStateMgr* state = ui();
    switch (state->uiMode()) {
    case UiModeModels:
        if (state->modelEditMode() == ModelEditNone) {
            gm()->setDraggingMode(graph::DRAGGING_TRANSLATE);
            // The result decides what follows: a hit lets a move drag the picked models, a miss
            // lets it move the camera and lets a plain click clear the selection.
            pickHit = gm()->pointPick(x, y, false);
        } else if (state->modelEditMode() == ModelEditCut && state->modelCutMode() == ModelCutPlane) {
            pickHit = gm()->pointPick(x, y, false);
            // The plane is no model: the pick reports no hit on it, but
            // grabs it. A press that grabbed it counts as a hit, so its
            // click keeps the selection the plane cuts.
            if (gm()->beginDragCutPlane(float(x), float(y))) {
                draggingCutPlane = true;
                pickHit = true;
            }
        } else if (state->modelEditMode() == ModelEditCut && state->modelCutMode() == ModelCutEraser) {
            // The eraser is tried first, and a model is picked only when the press missed it.
            // Grabbing the eraser therefore leaves the model selection alone.
            eraserHit = gm()->pointPickEraser(x, y, false);
            if (eraserHit) {
                gm()->beginDragEraser(x, y);
                draggingEraser = true;
            } else {
                pickHit = gm()->pointPick(x, y, false);
            }
        }
        break;
    case UiModeSupports: {
        // While a task runs, supports are neither picked, added nor deleted by a press.
        if (taskBusy())
            break;
        // One pick in toggle mode with Control: a second one would toggle
        // the support straight back.
        const bool hit = gm()->pointPick(x, y, false);
        if (control) {
            pickHit = hit;
        } else if (!hit) {
            gm()->addSupport(x, y, getSupportParam(), false);
        } else {
            gm()->deleteSupport(x, y);
            // The support just hit is deleted, so the press no longer counts as a hit: releasing
            // at the same point without Control then clears the picked supports.
            pickHit = false;
        }
        break;
    }
    case UiModeHoles:
        if (state->makeHoleMode() == MakeHoleAdd)
            gm()->addHole(x, y, getMakeHoleParam(), false);
        else if (state->makeHoleMode() == MakeHoleDelete)
            gm()->removeHole(x, y);
        break;
    case UiModeLabels:
        std::printf("click\n");
        std::fflush(stdout);
        gm()->addFontModel(x, y, getFontModelParam(), false);
        break;
    default:
        break;
    }
}

void GraphicsScene::mouseReleaseEvent(QGraphicsSceneMouseEvent* e)
{
    QGraphicsScene::mouseReleaseEvent(e);
    if (e->isAccepted())
        return;
    if (e->button() == Qt::LeftButton)
        releaseLeft(e);
    else if (e->button() == Qt::RightButton)
        releaseRight(e);
    // Cleared only after releaseLeft, which reads it to decide on snapping.
    mouseMoved = false;
}

// Settles the selection first and ends the drags after it. Several of the steps can apply to one
// release, so they are separate tests and not a chain of else branches.
void GraphicsScene::releaseLeft(QGraphicsSceneMouseEvent* e)
{
    const UiStateMgr* state = ui();
    const bool click = samePoint(e->scenePos(), e->buttonDownScenePos(Qt::LeftButton));
    const bool control = e->modifiers() == Qt::ControlModifier;
    // eraserHit is written only by presses in eraser mode and keeps its value afterwards, so it
    // counts only while that mode is still on.
    const bool eraser =
        state->modelEditMode() == ModelEditCut && state->modelCutMode() == ModelCutEraser && eraserHit;
    const UiMode mode = state->uiMode();

    // A plain click on empty space clears the selection. Control, a grabbed eraser, a hit or a
    // shift of the mouse since the press each keep it.
    if (mode == UiModeModels && !control && !eraser && !pickHit && click)
        gm()->clearPickedModel();
    // Asks for mouseMoved and not for click: a drag that returns to its starting point must not
    // snap the model.
    if (mode == UiModeModels && state->modelEditMode() == ModelEditNone &&
        state->modelRotateMode() == ModelRotateSelectBase && pickHit && !mouseMoved)
        gm()->snapModel();
    if (mode == UiModeSupports && !control && !pickHit && click)
        gm()->clearPickedSupports();
    if (draggingModels) {
        gm()->endDragPickedModel();
        draggingModels = false;
    }
    // endDrawCutLine runs only if a line is being drawn, and a false result adds no plane. The
    // line drawing is ended in either case.
    if (scenePainter.isDrawingCutLine() && scenePainter.endDrawCutLine()) {
        const QPointF& a = scenePainter.cutLineStartPos();
        const QPointF& b = scenePainter.cutLineEndPos();
        Singleton<CutDlgMgr>::instance()->setReadyDrawPlane(true);
        gm()->addCutPlane(float(a.x()), float(a.y()), float(b.x()), float(b.y()));
        update();
    }
    // As with the cut line, the pick is made only when endDrawPickRect returns true.
    if (scenePainter.isDrawingPickRect() && scenePainter.endDrawPickRect()) {
        const QPointF& a = scenePainter.pickRectStartPos();
        const QPointF& b = scenePainter.pickRectEndPos();
        gm()->rectanglePick(int(a.x()), int(a.y()), int(b.x()), int(b.y()));
        update();
    }
    endToolDrags();
}

// Shared by the left release and the loss of focus. Each flag is cleared along with its end call,
// so a second call does nothing.
void GraphicsScene::endToolDrags()
{
    if (draggingCutPlane) {
        gm()->endDragCutPlane();
        draggingCutPlane = false;
    }
    if (draggingEraser) {
        gm()->endDragEraser();
        draggingEraser = false;
    }
}

void GraphicsScene::releaseRight(QGraphicsSceneMouseEvent* e)
{
    // A right drag turns or pans the view and opens nothing.
    if (!samePoint(e->scenePos(), e->buttonDownScenePos(Qt::RightButton)))
        return;
    const QPointF gl = getGLPos(e->scenePos());
    const int x = int(gl.x());
    const int y = int(gl.y());
    const UiMode mode = ui()->uiMode();
    // The pick comes last in the condition: it is made only in model mode with no task running.
    if (!taskBusy() && mode == UiModeModels && gm()->pointPickSelectedModel(x, y)) {
        modelSubMenu->exec();
        return;
    }
    if (mode == UiModeSupports) {
        // Left in add mode until the next press sets it.
        gm()->setPickMode(graph::PICK_ADD);
        // A hit alone is not enough: the dialog opens only if at least one support is picked after
        // it.
        if (gm()->pointPick(x, y, false) && gm()->getPickedSupportCnt() != 0) {
            gm()->clearHighlightStatus();
            supportEditDlg->exec();
        }
    }
}

void GraphicsScene::mouseDoubleClickEvent(QGraphicsSceneMouseEvent* e)
{
    QGraphicsScene::mouseDoubleClickEvent(e);
    if (e->isAccepted() || e->button() != Qt::LeftButton)
        return;
    const UiStateMgr* state = ui();
    const bool models = state->uiMode() == UiModeModels;
    // The erase starts before the hit test below, so a double click on the eraser or a model
    // starts it and leaves the view as it was.
    if (models && gm()->getPickedModelCnt() > 0 && state->modelEditMode() == ModelEditCut &&
        state->modelCutMode() == ModelCutEraser)
        Singleton<CutDlgMgr>::instance()->processStartErase();
    // Qt sends a double click in place of the second press, so these flags still hold what the
    // first press found.
    if ((pickHit || eraserHit) && models)
        return;
    const QPointF gl = getGLPos(e->scenePos());
    gm()->setViewMode(int(gl.x()), int(gl.y()));
}

void GraphicsScene::wheelEvent(QGraphicsSceneWheelEvent* e)
{
    QGraphicsScene::wheelEvent(e);
    if (!e->isAccepted() && e->orientation() == Qt::Vertical) {
        // One usual wheel notch has a delta of 120 and gives the factor 1.1; two give 1.21, and
        // one back gives 1/1.1. Equal turns forth and back therefore cancel out.
        const float factor = std::pow(1.1f, float(e->delta()) / 120.0f);
        const QPointF gl = getGLPos(e->scenePos());
        gm()->mouseScale(int(gl.x()), int(gl.y()), factor);
    }
    // The view never scrolls.
    e->accept();
}

void GraphicsScene::keyPressEvent(QKeyEvent* e)
{
    // Hovering with Control asks for the support preview with another flag, so the preview shown
    // without it is dropped. The key still goes on to the items.
    if (e->key() == Qt::Key_Control)
        gm()->resetPreviewedSupport();
    QGraphicsScene::keyPressEvent(e);
}

// The flags are cleared too, so a left release that arrives later finds no drag to finish: it adds
// no plane and picks no rectangle.
void GraphicsScene::focusOutEvent(QFocusEvent*)
{
    // Every drag ends without its finishing action.
    if (draggingModels) {
        gm()->endDragPickedModel();
        draggingModels = false;
    }
    if (scenePainter.isDrawingCutLine())
        scenePainter.endDrawCutLine();
    if (scenePainter.isDrawingPickRect())
        scenePainter.endDrawPickRect();
    endToolDrags();
}
