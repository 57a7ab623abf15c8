#pragma once

#include <zrmesh/Matrix4.h>
#include <zrmesh/Vector2.h>
#include <zrmesh/Vector3.h>

#include "graph/AngleArc.h"
#include "graph/Circle.h"
#include "graph/Color.h"

namespace graph {

// The rings a pick can find; also the flags of which rings to show.
enum RotateAxis : int {
    ROTATE_AXIS_NONE = 0,
    ROTATE_AXIS_X = 1,
    ROTATE_AXIS_Y = 2,
    ROTATE_AXIS_Z = 4
};

// The gizmo's three rotation rings around one centre, with the arc of the
// angle swept by a drag on the picked ring. Window points have their origin
// at the bottom left.
class RotateCircle {
public:
    explicit RotateCircle(float radius = 0.0f);
    RotateCircle(const RotateCircle&) = delete;
    RotateCircle& operator=(const RotateCircle&) = delete;

    // Flags 0 show all three rings, otherwise the rings of its RotateAxis bits.
    void show(int flags);
    // Hides the rings and the arc.
    void hide();
    bool isShown() const;
    // RotateAxis bits of the visible rings.
    int shownRings() const;

    // Inner radius of every ring and radius of the arc; both setters change
    // only by more than 0.001.
    void setRadius(float radius);
    float radius() const { return m_radius; }
    // Radial width of every ring.
    void setSize(float width);
    float size() const { return m_width; }
    void setCenter(const zrmesh::Vector3& center) { m_center = center; }
    const zrmesh::Vector3& center() const { return m_center; }

    // The rings changed since they were last drawn.
    bool needRedraw() const { return m_redraw; }
    int pickedRing() const { return m_picked; }
    const Circle& circle(int ring) const;
    const AngleShape& angleArc() const { return m_arc; }
    void showAngleArc();
    void hideAngleArc();
    bool isAngleArcShown() const { return m_arc.isVisible(); }
    // Degrees; the end angle is unwrapped and may leave 0 to 360.
    float beginAngle() const { return m_beginAngle; }
    float endAngle() const { return m_endAngle; }

    // The ring under the window point (RotateAxis), the nearest when rings
    // overlap; view is the scene's model-view without the ring centre.
    int pointPick(const zrmesh::Vector2& point, const zrmesh::Matrix4& view, const double* projection,
                  const int* viewport);
    // Hands the rings the matrices they are seen through now, in place of
    // those of their last drawing.
    void setViewMatrices(const zrmesh::Matrix4& view, const double* projection);
    // The picked ring's angle under the window point and the point on it
    // relative to the centre; false with no ring picked or no angle to be had.
    bool getIntersectPointAndDegree(const zrmesh::Vector2& point, const int* viewport, zrmesh::Vector3& onRing,
                                    float& degree) const;
    // Starts the arc at the press; false (nothing changed) without an angle.
    bool setBeginAngleArc(const zrmesh::Vector2& point, const int* viewport, zrmesh::Vector3& onRing,
                          float& degree);
    // Follows the pointer; the degree comes back unwrapped past full turns.
    // False (nothing changed) without an angle.
    bool setEndAngleArc(const zrmesh::Vector2& point, const int* viewport, zrmesh::Vector3& onRing, float& degree);
    // The picked ring's colour as last drawn; white with no ring picked.
    Color getRotateAxisColor() const;

    void render();

private:
    Circle* ring(int axis);

    bool m_redraw = true;
    float m_radius;
    float m_width = 0.5f;
    zrmesh::Vector3 m_center;
    int m_picked = ROTATE_AXIS_NONE;
    AngleShape m_arc;
    Circle m_x;
    Circle m_y;
    Circle m_z;
    float m_beginAngle = 0.0f;
    float m_endAngle = 0.0f;
};

} // namespace graph
