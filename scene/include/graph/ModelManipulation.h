#pragma once

namespace graph {

class Scene;

// The transform gizmo; the editor owns it, the scene only points at it.
class ModelManipulation {
public:
    ModelManipulation() = default;
    ModelManipulation(const ModelManipulation&) = delete;
    ModelManipulation& operator=(const ModelManipulation&) = delete;
    virtual ~ModelManipulation() = default;

    void setScene(Scene* scene) { m_scene = scene; }
    Scene* scene() const { return m_scene; }

private:
    Scene* m_scene = nullptr;
};

} // namespace graph
