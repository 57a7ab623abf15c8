#pragma once

#include <QString>

#include <zrmesh/AABB.h>
#include <zrmesh/Vector2.h>
#include <zrmesh/Vector3.h>

#include "graph/AxisArrow.h"
#include "graph/RotateCircle.h"
#include "graph/ScaleBox.h"

namespace graph {

class Scene;
class MoveCommand;
class RotateCommand;
class ScaleCommand;

// What a drag of the gizmo does.
enum DraggingMode : int {
    DRAGGING_NONE = 0,
    DRAGGING_TRANSLATE = 1,
    DRAGGING_ROTATE = 2,
    DRAGGING_SCALE = 3
};

// One on-screen read-out; window pixels, origin bottom left.
struct TextInfo {
    int x = 0;
    int y = 0;
    QString text;
    float color[3] = {0.0f, 0.0f, 0.0f};
};

// The transform gizmo: turns drags into moves, turns and uniform scalings of
// the selected models with live read-outs and one undo entry per drag. The
// editor owns it, the scene only points at it. Window points have their
// origin at the bottom left. GUI thread only.
class ModelManipulation {
public:
    explicit ModelManipulation(Scene* scene = nullptr);
    ModelManipulation(const ModelManipulation&) = delete;
    ModelManipulation& operator=(const ModelManipulation&) = delete;
    virtual ~ModelManipulation();

    void setScene(Scene* scene) { m_scene = scene; }
    Scene* scene() const { return m_scene; }

    void setDraggingMode(const DraggingMode& mode);
    DraggingMode draggingMode() const { return m_draggingMode; }
    void setIsSnap(bool snap);
    bool isSnap() const { return m_snap; }
    void setEnableCircle(bool enable);
    bool isCircleEnabled() const { return m_ringsEnabled; }

    virtual void render();
    // The rotation ring under the window point (RotateAxis), 0 for none.
    virtual int pickRotateAxis(float x, float y);
    // Whether the rings need repainting after the last pick.
    virtual bool needRerenderRotateCircle() const;
    virtual void hideRotateCircle();
    // Places the rings around the selection and shows them.
    virtual void showRotateCircle();
    void update() { showRotateCircle(); }

    void beginDrag(const zrmesh::Vector2& point);
    void drag(const zrmesh::Vector2& point, bool alongZ);
    void endDrag();
    void clearDragText();

    const TextInfo& xText() const { return m_texts[0]; }
    const TextInfo& yText() const { return m_texts[1]; }
    const TextInfo& zText() const { return m_texts[2]; }

    // Ring state, for drawing and for the view's checks.
    bool isRotateCircleShown() const { return m_rings.isShown(); }
    // RotateAxis bits of the rings shown.
    int shownRings() const { return m_rings.shownRings(); }
    int pickedRing() const { return m_rings.pickedRing(); }
    float ringRadius() const { return m_rings.radius(); }
    const zrmesh::Vector3& ringCentre() const { return m_rings.center(); }
    // Unwrapped angles of the running ring drag, degrees.
    float beginAngle() const { return m_rings.beginAngle(); }
    float endAngle() const { return m_rings.endAngle(); }
    // Swept angle the arc shows, degrees, in (-360, 360).
    float arcDegree() const { return static_cast<float>(m_rings.angleArc().degree()); }
    bool isAxisArrowShown() const { return m_arrows.isVisible(); }
    const zrmesh::Vector3& axisArrowMove() const { return m_arrows.moveVector(); }
    bool isScaleBoxShown() const { return m_scaleBox.isVisible(); }
    const zrmesh::AABB& scaleBox() const { return m_scaleBox.box(); }

private:
    bool hasSelection() const;
    zrmesh::AABB selectionBox() const;
    // Hands the rings the view as it stands, so angles never come from a
    // view that has changed since (or matrices from before) the last drawing.
    void syncRingView();

    void beginTranslating(const zrmesh::Vector2& point);
    void dragTranslating(const zrmesh::Vector2& point, bool alongZ);
    void endTranslating();
    void beginRotating(const zrmesh::Vector2& point);
    void dragRotating(const zrmesh::Vector2& point);
    void endRotating();
    void beginScaling();
    void dragScaling(const zrmesh::Vector2& point);
    void endScaling();

    zrmesh::Vector3 positionOnXYPlane(const zrmesh::Vector2& point) const;
    zrmesh::Vector3 positionOnXZPlane(const zrmesh::Vector2& point) const;
    void placeText(TextInfo& text, const zrmesh::Vector3& at, const QString& value, const Color& color) const;
    void updateTranslateText(const zrmesh::Vector3& offset);
    void updateRotateText(const zrmesh::Vector3& point, float degree);
    void updateScalingText();

    Scene* m_scene = nullptr;
    DraggingMode m_draggingMode = DRAGGING_NONE;
    AxisArrow m_arrows;
    RotateCircle m_rings;
    ScaleBox m_scaleBox;
    zrmesh::Vector2 m_lastMouse;
    MoveCommand* m_moveCommand = nullptr;
    RotateCommand* m_rotateCommand = nullptr;
    ScaleCommand* m_scaleCommand = nullptr;
    TextInfo m_texts[3];
    bool m_zStarted = false;
    zrmesh::Vector3 m_startPoint;
    zrmesh::Vector3 m_lastPoint;
    float m_beginAngle = 0.0f;
    bool m_snap = false;
    bool m_ringsEnabled = true;
};

} // namespace graph
