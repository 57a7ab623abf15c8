#pragma once

#include <zrmesh/Ray.h>

#include "graph/PickInfo.h"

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

    void setPicked(bool picked) { m_picked = picked; }
    bool isPicked() const { return m_picked; }

    virtual void render() {}
    // Sets the distance of its hit itself.
    virtual bool pointPick(PickInfo& /*info*/, const zrmesh::Ray& /*ray*/) { return false; }

private:
    Scene* m_scene = nullptr;
    bool m_picked = false;
};

} // namespace graph
