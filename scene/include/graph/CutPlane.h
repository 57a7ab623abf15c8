#pragma once

namespace graph {

class Scene;

// The cut-plane gizmo; the editor owns it, the scene only points at it.
class CutPlane {
public:
    CutPlane() = default;
    CutPlane(const CutPlane&) = delete;
    CutPlane& operator=(const CutPlane&) = delete;
    virtual ~CutPlane() = default;

    void setScene(Scene* scene) { m_scene = scene; }
    Scene* scene() const { return m_scene; }

private:
    Scene* m_scene = nullptr;
};

} // namespace graph
