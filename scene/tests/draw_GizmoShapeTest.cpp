// GLEW must come before any Qt OpenGL header.
#include <GL/glew.h>

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include "GlContext.h"
#include "draw_Target.h"
#include "graph/AxisArrow.h"
#include "graph/Circle.h"
#include "graph/RotateCircle.h"

using zrmesh::Ray;
using zrmesh::Vector2;
using zrmesh::Vector3;

namespace {

// A ring's rotation vector and the scene directions of its own x and y axes.
struct RingAxes {
    // The ring's normal is u x v, not always the positive axis: for the X ring (0, 0, 1) x (0, 1,
    // 0) = (-1, 0, 0). The rotation is in degrees; -90 about y carries the ring's own x axis to
    // (0, 0, 1).
    Vector3 rotation, u, v;
    const char* name;
};
const RingAxes kRings[] = {
    {Vector3(0, -90, 0), Vector3(0, 0, 1), Vector3(0, 1, 0), "X ring"},
    {Vector3(-90, 0, 0), Vector3(1, 0, 0), Vector3(0, 0, -1), "Y ring"},
    {Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0), "Z ring"},
};

} // namespace

TEST(GizmoShapes, ARingIsPickedOnItsMeshOnly)
{
    const float r = 32.0f;
    const float width = 2.0f;
    struct Probe {
        float distance;
        bool hits;
        const char* what;
    };
    // The band runs outwards from the radius, from 32 to 34, so the first probe at 33 is in its
    // middle and the last at 34.2 just past it.
    const Probe probes[] = {{r + width / 2, true, "through the band"},
                            {r + 0.05f, true, "just outside the radius"},
                            {0.0f, false, "through the centre"},
                            {r - 0.2f, false, "inside the ring"},
                            {r + width + 0.2f, false, "beyond its band"}};
    for (const RingAxes& ring : kRings) {
        graph::Circle circle(r, width, ring.rotation, graph::Color(1, 0, 0, 1));
        const Vector3 normal = ring.u.crossProduct(ring.v);
        for (const Probe& p : probes) {
            // Down the normal from 100 mm, through a point of the ring's plane at 40 degrees.
            const float a = 40.0f * float(M_PI) / 180.0f;
            // 40 degrees lies off the ring's axes, so a wrong axis direction cannot go unnoticed
            // behind symmetry.
            const Vector3 target = (ring.u * std::cos(a) + ring.v * std::sin(a)) * p.distance;
            float distance = -1.0f;
            EXPECT_EQ(circle.pointPick(Ray(target + normal * 100.0f, -normal), distance), p.hits)
                << ring.name << " " << p.what;
            if (p.hits) {
                // The ring is centred on its plane, so the face towards the ray is 0.05 nearer
                // than the 100 to the plane.
                EXPECT_NEAR(distance, 100.0f - 0.05f, 1e-3f) << "the near face of the 0.1 mm ring";
            }
        }
        // Along the ring's plane the ray meets its rim.
        float distance = -1.0f;
        // The ray passes 33 from the centre and the outer rim is at 34, so it enters sqrt(34 * 34
        // - 33 * 33), about 8.19, before the middle, at a distance of about 91.8.
        EXPECT_TRUE(circle.pointPick(Ray(ring.u * -100.0f + ring.v * (r + 1.0f), ring.u), distance)) << ring.name;
        // The rim is a polygon of 96 sides, a little inside the circle.
        EXPECT_NEAR(distance, 100.0f - std::sqrt((r + width) * (r + width) - (r + 1.0f) * (r + 1.0f)), 0.2f);
    }
}

TEST(GizmoShapes, RingAnglesStayWithinOneTurn)
{
    struct Case {
        float x, y, degree;
    };
    const Case cases[] = {{1, 0, 0},     {1, 1, 45},     {0, 1, 90},   {-1, 1, 135}, {-1, 0, 180},
                          {-1, -1, 225}, {0, -1, 270},   {1, -1, 315}, {0, 0, 270},  {1, -1e-6f, 360}};
    for (const Case& c : cases) {
        // The angle depends on direction only, so scaling by 32 must not matter.
        const float d = graph::Circle::degreeOf(c.x * 32, c.y * 32);
        EXPECT_GE(d, -0.001f) << c.x << "," << c.y;
        EXPECT_LT(d, 360.0f) << c.x << "," << c.y;
        // 0 and 360 are the same direction, so the difference is taken around the circle. A result
        // of 0.0001 against 360 is off by 359.9999 one way and 0.0001 the other, and the smaller
        // counts.
        const float off = std::fmod(std::fabs(d - c.degree), 360.0f);
        EXPECT_LT(std::min(off, 360.0f - off), 1e-3f) << c.x << "," << c.y << " gave " << d;
    }
}

TEST(GizmoShapes, ALineAlongTheRingsPlaneHasNoAngle)
{
    graph::Circle circle(10.0f, 2.0f, Vector3::zero, graph::Color(0, 0, 1, 1));
    // With identity matrices the window centre (50, 50) is the scene origin, and each pick line
    // runs along z, straight through the ring's plane.
    const int viewport[4] = {0, 0, 100, 100};
    const double identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    Vector3 onRing;
    float degree = -1.0f;
    EXPECT_FALSE(circle.getIntersectPointAndDegree(Vector2(75, 50), viewport, onRing, degree))
        << "no matrices yet";

    circle.setViewMatrices(identity, identity);
    ASSERT_TRUE(circle.getIntersectPointAndDegree(Vector2(50, 75), viewport, onRing, degree));
    // (50, 75) maps to (0, 0.5), straight up from the centre, so 90 degrees. The point is then
    // pushed out from 0.5 to the radius of 10.
    EXPECT_NEAR(degree, 90.0f, 1e-3f);
    EXPECT_NEAR(onRing.y, 10.0f, 1e-4f) << "scaled onto the ring";
    EXPECT_FALSE(circle.getIntersectPointAndDegree(Vector2(50, 50), viewport, onRing, degree))
        << "the centre gives no direction";

    // Turned a quarter about x, every pick line runs along the ring's plane.
    const double edgeOn[16] = {1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1};
    circle.setViewMatrices(edgeOn, identity);
    // A value no angle can have, to show that a failed call leaves the output alone.
    degree = -1.0f;
    EXPECT_FALSE(circle.getIntersectPointAndDegree(Vector2(75, 60), viewport, onRing, degree));
    EXPECT_EQ(degree, -1.0f);
}

TEST(GizmoShapes, RingFlagsAndThePickedColour)
{
    graph::RotateCircle rings(20.0f);
    EXPECT_FALSE(rings.isShown());
    EXPECT_EQ(rings.getRotateAxisColor(), graph::Color(1, 1, 1, 1)) << "white with no ring picked";
    struct Case {
        int flags, shown;
    };
    // The flags are one bit a ring. 0 stands for all three, giving 7, and 1 | 2 gives 3.
    for (const Case c : {Case{0, 7}, Case{4, 4}, Case{1 | 2, 3}, Case{2, 2}}) {
        rings.show(c.flags);
        EXPECT_EQ(rings.shownRings(), c.shown) << c.flags;
    }
    rings.show(0);
    rings.showAngleArc();
    // Hiding the rings takes the angle arc with them and still leaves a redraw due, so the old
    // picture gets cleared.
    rings.hide();
    EXPECT_FALSE(rings.isShown());
    EXPECT_FALSE(rings.isAngleArcShown());
    EXPECT_TRUE(rings.needRedraw());

    rings.setRadius(20.0005f);
    EXPECT_EQ(rings.radius(), 20.0f) << "changes below 0.001 are kept out";
    rings.setRadius(25.0f);
    EXPECT_EQ(rings.circle(graph::ROTATE_AXIS_Y).radius(), 25.0f);
    // The new radius reaches the three rings and the arc together, so they stay the same size.
    EXPECT_EQ(rings.angleArc().radius(), 25.0);
}

TEST(GizmoShapesGl, AxisArrowsFollowTheMoveAtTheNextDrawing)
{
    ASSERT_TRUE(makeGlContextCurrent()) << "needs an X display: run under xvfb-run -a";
    drawtest::Target target(64, 64);
    using D = graph::AxisArrow::Direction;
    graph::AxisArrow arrows;
    arrows.show();
    struct Step {
        Vector3 move;
        // In the order +X, -X, +Y, -Y, +Z, -Z. A move of -3 in y therefore puts 3.0 in the fourth
        // place, lengths being positive.
        float lengths[graph::AxisArrow::COUNT];
    };
    // Length 0 for a hidden arrow; a component of 0.001 or less shows none.
    const Step steps[] = {{Vector3(12.5f, -3.0f, 0.0005f), {12.5f, 0, 0, 3.0f, 0, 0}},
                          {Vector3(-1.0f, 0.0f, 4.0f), {0, 1.0f, 0, 0, 4.0f, 0}},
                          {Vector3(0.0f, 2.0f, -0.002f), {0, 0, 2.0f, 0, 0, 0.002f}}};
    for (const Step& s : steps) {
        arrows.setMoveVector(s.move);
        target.clear(graph::Color(0, 0, 0, 1));
        // The arrows take up the new move while drawing, so reading them before this call would
        // give the previous step.
        arrows.render();
        for (int d = 0; d < graph::AxisArrow::COUNT; ++d) {
            const graph::Arrow& a = arrows.arrow(D(d));
            EXPECT_EQ(a.isVisible(), s.lengths[d] > 0.0f) << d;
            if (a.isVisible()) {
                // Checked for visible arrows only; the length of a hidden one is left open.
                EXPECT_FLOAT_EQ(a.length(), s.lengths[d]) << d;
            }
        }
    }
    // The last step left this arrow hidden, and its colour is still there to read.
    EXPECT_EQ(arrows.arrow(graph::AxisArrow::MINUS_Y).color(), graph::Color(0, 1, 0, 1));
}
