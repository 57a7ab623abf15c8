#pragma once

#include <zrmesh/AABB.h>
#include <zrmesh/Matrix4.h>
#include <zrmesh/Plane.h>
#include <zrmesh/Ray.h>
#include <zrmesh/Vector3.h>

#include "graph/PickInfo.h"
#include "graph/RenderMesh.h"

namespace graph {

class Scene;

// The translucent disc that shows where the selected models will be cut.
// The editor owns it and places it with a plane and the box of the models;
// the scene only points at it, draws it in model editing and picks it.
// Changes ask the scene for a redraw of the cut plane.
class CutPlane {
public:
    CutPlane() = default;
    CutPlane(const CutPlane&) = delete;
    CutPlane& operator=(const CutPlane&) = delete;
    virtual ~CutPlane() = default;

    // Set by the scene when it registers the plane.
    void setScene(Scene* scene) { m_scene = scene; }
    Scene* scene() const { return m_scene; }

    void show();
    void hide();
    bool isVisible() const { return m_visible; }

    // The plane normal . p + d = 0; the same four values change nothing.
    void update(const zrmesh::Plane& plane);
    void update(const zrmesh::Vector3& normal, float offset);
    const zrmesh::Plane& plane() const { return m_plane; }
    // The disc reaches 5 mm past the box's half diagonal around its centre;
    // it is rebuilt only when that radius changes.
    void setCutAABB(const zrmesh::AABB& box);
    float radius() const { return m_radius; }
    const zrmesh::Vector3& center() const { return m_center; }
    const RenderMesh& discMesh() const { return m_disc; }

    void setPicked(bool picked);
    bool isPicked() const { return m_picked; }

    // The disc keeps its on-screen thickness at every zoom.
    virtual void render();
    // A hit sets the distance (ray parameter), point and normal, in scene
    // coordinates; the rest of the record stays.
    virtual bool pointPick(PickInfo& info, const zrmesh::Ray& ray);

    // Places the disc on the plane at the foot of the box centre.
    const zrmesh::Matrix4& transform();

private:
    void updateTransform();
    void requestRedraw();

    bool m_visible = true;
    bool m_transformStale = true;
    bool m_picked = false;
    zrmesh::Plane m_plane;
    float m_radius = 1.0f;
    zrmesh::Vector3 m_center;
    RenderMesh m_disc;
    zrmesh::Matrix4 m_transform;
    Scene* m_scene = nullptr;
};

} // namespace graph
