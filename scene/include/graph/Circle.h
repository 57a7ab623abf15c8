#pragma once

#include <memory>

#include <zrmesh/Mesh.h>
#include <zrmesh/Matrix3.h>
#include <zrmesh/Ray.h>
#include <zrmesh/Vector2.h>
#include <zrmesh/Vector3.h>

#include "graph/Color.h"
#include "graph/RenderMesh.h"

namespace graph {

// One rotation ring of the gizmo: a flat annulus in its own z = 0 plane from
// the radius out to radius + width, turned into place by a rotation vector
// (direction the axis, length the angle in degrees). Positions are relative
// to the ring centre; the caller translates there.
class Circle {
public:
    Circle(float radius, float width, const zrmesh::Vector3& rotation, const Color& color);
    Circle(const Circle&) = delete;
    Circle& operator=(const Circle&) = delete;

    // Both change only by more than 0.001, and then rebuild the mesh.
    void setRadius(float radius);
    float radius() const { return m_radius; }
    void setSize(float width);
    float size() const { return m_width; }

    const zrmesh::Vector3& rotation() const { return m_rotation; }
    // Turns the ring's own frame into the centre's frame.
    zrmesh::Matrix3 orientation() const;
    void setColor(const Color& color) { m_color = color; }
    const Color& color() const { return m_color; }
    void setVisible(bool visible) { m_visible = visible; }
    bool isVisible() const { return m_visible; }

    // In the ring's own frame; built without OpenGL, so picks need no context.
    const std::shared_ptr<zrmesh::Mesh>& circleMesh();

    // Lit when the colour is opaque; reads back the matrices it drew with.
    void render();
    // The nearest hit of a ray given relative to the ring centre, with its
    // distance from the ray origin.
    bool pointPick(const zrmesh::Ray& ray, float& distance);

    // The OpenGL matrices (column-major) the ring is seen through: those of
    // its last drawing, or set here from the view as it stands.
    void setViewMatrices(const double* modelView, const double* projection);
    // The point on the ring under a window point, in the ring's own frame;
    // false when the pick line runs (nearly) along the ring's plane or meets
    // it at the centre, where no direction can be had.
    bool getIntersectPointOnPlane(const zrmesh::Vector2& point, const int* viewport, zrmesh::Vector3& local) const;
    // The angle in [0, 360) of that point, and the point turned into the
    // centre's frame.
    bool getIntersectPointAndDegree(const zrmesh::Vector2& point, const int* viewport, zrmesh::Vector3& onRing,
                                    float& degree) const;

    // The angle in degrees in [0, 360) of a direction in the ring's plane.
    static float degreeOf(float x, float y);

private:
    float m_radius;
    float m_width;
    zrmesh::Vector3 m_rotation;
    Color m_color;
    bool m_visible = true;
    bool m_meshStale = true;
    double m_modelView[16] = {};
    double m_projection[16] = {};
    std::shared_ptr<zrmesh::Mesh> m_mesh;
    RenderMesh m_render;
};

} // namespace graph
