#pragma once

#include "workspace/FrameCache.h"
#include "workspace/GScenePainter.h"

#include "graph/FontModel.h"
#include "graph/HoleStructure.h"
#include "graph/SupportParam.h"

#include <QGraphicsScene>
#include <QPointF>
#include <QTimer>

class ModelSubMenu;
class SupportEditDlg;

// The scene of the 3D view. Its background is the OpenGL frame of the
// scene library (GraphMgr::render), its foreground the 2D overlays of the
// painter; between them Qt draws the items (the overlay menu). Mouse, wheel
// and key input that no item takes becomes scene operations by UI mode.
// Positions handed to GraphMgr are GL positions (x, H - y) of the scene
// position, H the height of the scene rectangle (which the view keeps equal
// to its viewport), truncated where the operation takes ints. Modifiers and
// buttons are compared for equality: Control means Control alone.
//
// Built once by the view with its OpenGL context current: the constructor's
// first use of GraphMgr builds the scene library. GUI thread only.
class GraphicsScene : public QGraphicsScene {
public:
    GraphicsScene();

    // The scene library's position of a scene position.
    QPointF getGLPos(const QPointF& scenePos) const;

    // The requests built from the settings at each call. A manual support:
    // the current support solution's shape with 0.1 mm analysis layers;
    // only its support part is read.
    static graph::SupportParam getSupportParam();
    // A drain hole of the "makeHole" settings.
    static graph::HoleParam getMakeHoleParam();
    // A label of the "fontModel" settings: it always reaches 0.5 mm into
    // the surface beyond its relief; a depth below -0.001 engraves it.
    static graph::FontModelParam getFontModelParam();

    // The overlays' state, for the view's tests and the painter.
    const GScenePainter& painter() const { return scenePainter; }
    ModelSubMenu* modelMenu() const { return modelSubMenu; }
    SupportEditDlg* supportDlg() const { return supportEditDlg; }
    // The kept 3D frame, for the tests.
    const FrameCache& frameCache() const { return m_frame; }
    // The memory freed by the last frames and tasks goes back to the system
    // once the view has rested a moment without drawing anew.
    void freeMemoryAfterRest() { m_freeAfterFrames.start(); }

protected:
    void focusOutEvent(QFocusEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* e) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* e) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* e) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent* e) override;
    void wheelEvent(QGraphicsSceneWheelEvent* e) override;
    void drawBackground(QPainter* painter, const QRectF& rect) override;
    void drawForeground(QPainter* painter, const QRectF& rect) override;

private:
    // Continues or starts a drag; false when the move is none the scene
    // handles.
    bool doDrag(QGraphicsSceneMouseEvent* e);
    // The feedback under the cursor for the UI mode.
    void hover(QGraphicsSceneMouseEvent* e);
    void releaseLeft(QGraphicsSceneMouseEvent* e);
    void releaseRight(QGraphicsSceneMouseEvent* e);
    // The end of the cut plane's and the eraser's drags, at the release and
    // at the loss of focus.
    void endToolDrags();
    // After a paint whose frame ran out of memory: one box per failure,
    // outside the paint, whose modal loop would paint the view again.
    void showOutOfMemory();

    bool draggingModels = false;
    bool draggingCutPlane = false;
    bool draggingEraser = false;
    bool pickHit = false;
    bool eraserHit = false;
    bool mouseMoved = false;
    bool outOfMemoryQueued = false;
    GScenePainter scenePainter;
    // The 3D frame of the last paint that drew one, for the paints that
    // change only what lies over it.
    FrameCache m_frame;
    FrameCacheWatch m_frameWatch{&m_frame};
    // Started by every frame drawn anew and every task's end; when it runs
    // out, the memory they freed is handed back.
    QTimer m_freeAfterFrames;
    static constexpr int kRestBeforeFreeingMs = 1000;
    // The receiver of what the scene puts off until after a paint: the view
    // takes the scene's own queued calls at each paint.
    QObject m_later;
    // Owned by the main window (their Qt parent).
    ModelSubMenu* modelSubMenu = nullptr;
    SupportEditDlg* supportEditDlg = nullptr;
};
