#pragma once

namespace graph {

class Scene;

// What a drag of the gizmo does.
enum DraggingMode : int {
    DRAGGING_NONE = 0,
    DRAGGING_TRANSLATE = 1,
    DRAGGING_ROTATE = 2,
    DRAGGING_SCALE = 3
};

// The transform gizmo; the editor owns it, the scene only points at it.
class ModelManipulation {
public:
    ModelManipulation() = default;
    ModelManipulation(const ModelManipulation&) = delete;
    ModelManipulation& operator=(const ModelManipulation&) = delete;
    virtual ~ModelManipulation() = default;

    void setScene(Scene* scene) { m_scene = scene; }
    Scene* scene() const { return m_scene; }

    void setDraggingMode(const DraggingMode& mode) { m_draggingMode = mode; }
    DraggingMode draggingMode() const { return m_draggingMode; }

    virtual void render() {}
    // The rotation ring under the window point, 0 for none.
    virtual int pickRotateAxis(float x, float y)
    {
        (void)x;
        (void)y;
        return 0;
    }
    // Whether the last ring pick changed what the rings show.
    virtual bool needRerenderRotateCircle() const { return false; }
    virtual void hideRotateCircle() {}
    virtual void showRotateCircle() {}

private:
    Scene* m_scene = nullptr;
    DraggingMode m_draggingMode = DRAGGING_NONE;
};

} // namespace graph
