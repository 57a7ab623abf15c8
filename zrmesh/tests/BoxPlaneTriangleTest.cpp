/*
 * Checks boxes, rectangles, planes and triangles against values worked out by hand, compared
 * exactly wherever the arithmetic leaves no rounding. The tests share no state, but within a test
 * one object is often changed step by step, so later expectations depend on the calls above them
 * and can't be reordered freely. Results of a rotation or a line intersection go through
 * expectNear instead.
 */
#include <gtest/gtest.h>

#include <cfloat>

#include "TestMeshes.h"
#include "zrmesh/AABB.h"
#include "zrmesh/Math.h"
#include "zrmesh/Plane.h"
#include "zrmesh/Rect.h"
#include "zrmesh/Triangle.h"

using namespace zrmesh;
using zrtest::expectNear;

TEST(AABB, InvalidBoxIsTheStartOfEveryMerge)
{
    AABB box = AABB::invalid;
    EXPECT_EQ(box.min, Vector3(FLT_MAX, FLT_MAX, FLT_MAX));
    EXPECT_EQ(box.max, Vector3(-FLT_MAX, -FLT_MAX, -FLT_MAX));
    EXPECT_FALSE(box.isValid());
    EXPECT_EQ(box.getCenter(), Vector3());
    // A plain max - min would be -FLT_MAX - FLT_MAX, which overflows to minus infinity, so the
    // zero size needs a case of its own.
    EXPECT_EQ(box.getSize(), Vector3());

    box.merge(AABB(Vector3(1, 2, 3), Vector3(4, 5, 6)));
    EXPECT_EQ(box.min, Vector3(1, 2, 3));
    EXPECT_EQ(box.max, Vector3(4, 5, 6));
    EXPECT_EQ(box.getCenter(), Vector3(2.5f, 3.5f, 4.5f));
    EXPECT_EQ(box.getHalfSize(), Vector3(1.5f, 1.5f, 1.5f));

    // A default box is the point at the origin and already valid, so a union begun from it would
    // take in the origin too.
    EXPECT_EQ(AABB().min, Vector3());
    EXPECT_TRUE(AABB().isValid());
}

TEST(AABB, OneInvertedAxisStillCountsAsValid)
{
    // x runs from 5 down to 4 while y and z are in order; the size keeps the sign, 4 - 5 = -1.
    AABB box(Vector3(5, 0, 0), Vector3(4, 1, 1));
    EXPECT_TRUE(box.isValid());
    EXPECT_EQ(box.getSize(), Vector3(-1, 1, 1));
}

TEST(AABB, IntersectOverlapTranslate)
{
    AABB a(Vector3(0, 0, 0), Vector3(1, 1, 1));
    AABB touching(Vector3(1, 0, 0), Vector3(2, 1, 1));
    AABB apart(Vector3(1.01f, 0, 0), Vector3(2, 1, 1));
    AABB big(Vector3(-1, -1, -1), Vector3(2, 2, 2));
    EXPECT_TRUE(a.intersect(touching));
    EXPECT_TRUE(touching.intersect(a));
    EXPECT_FALSE(a.intersect(apart));
    // overlap is containment and has a direction: the box it is called on must lie within the
    // argument, bounds included. intersect accepts a shared face, here x = 1.
    EXPECT_TRUE(a.overlap(a));
    EXPECT_TRUE(a.overlap(big));
    EXPECT_FALSE(big.overlap(a));
    a.translate(Vector3(1, 2, 3));
    EXPECT_EQ(a.min, Vector3(1, 2, 3));
    EXPECT_EQ(a.max, Vector3(2, 3, 4));
}

TEST(Rect, PlainArithmeticAndExtend)
{
    EXPECT_EQ(Rect::invalid.getCenter(), Vector2(0, 0));
    Rect r = Rect::invalid;
    r.merge(Rect(Vector2(1, 2), Vector2(3, 5)));
    EXPECT_EQ(r.min, Vector2(1, 2));
    EXPECT_EQ(r.getSize(), Vector2(2, 3));
    EXPECT_EQ(r.getHalfSize(), Vector2(1, 1.5f));
    r.extend(1.0f);
    EXPECT_EQ(r.min, Vector2(0, 1));
    // The scalar extend moved the bounds to (0, 1) and (4, 6). This one widens x alone, to -1 and
    // 5, which is why the later translate by (1, 1) ends at a min of (0, 2).
    r.extend(Vector2(1, 0));
    EXPECT_EQ(r.max, Vector2(5, 6));
    EXPECT_TRUE(Rect(Vector2(1, 1), Vector2(2, 2)).overlap(r));
    EXPECT_FALSE(r.overlap(Rect(Vector2(1, 1), Vector2(2, 2))));
    r.translate(Vector2(1, 1));
    EXPECT_EQ(r.min, Vector2(0, 2));
}

TEST(Plane, DistanceSidesAndNormalise)
{
    // Built from a normal and a point, d is -(normal . point) = -(2 * 1). The normal has length 2,
    // so distances come out doubled until normalise, which returns the old length and scales d
    // too.
    Plane p(Vector3(0, 0, 2), Vector3(0, 0, 1));
    EXPECT_EQ(p.d, -2.0f);
    EXPECT_EQ(p.getDistance(Vector3(0, 0, 2)), 2.0f);
    EXPECT_EQ(p.getSide(Vector3(0, 0, 2)), Plane::POSITIVE_SIDE);
    EXPECT_EQ(p.getSide(Vector3(0, 0, 0)), Plane::NEGATIVE_SIDE);
    EXPECT_EQ(p.getSide(Vector3(7, 7, 1)), Plane::NO_SIDE);
    EXPECT_EQ(p.normalise(), 2.0f);
    EXPECT_EQ(p.getDistance(Vector3(0, 0, 2)), 1.0f);

    EXPECT_EQ(p.getSide(AABB(Vector3(0, 0, 0.5f), Vector3(1, 1, 1.5f))), Plane::BOTH_SIDE);
    EXPECT_EQ(p.getSide(AABB(Vector3(0, 0, 1.5f), Vector3(1, 1, 2))), Plane::POSITIVE_SIDE);
    EXPECT_EQ(p.getSide(Vector3(0, 0, -3), Vector3(1, 1, 1)), Plane::NEGATIVE_SIDE);

    // A zero normal has no direction; normalise must leave it alone, as dividing by its length
    // would give NaN.
    Plane zero;
    EXPECT_EQ(zero.normalise(), 0.0f);
    EXPECT_EQ(zero.normal, Vector3());

    Plane q;
    q.redefine(Vector3(1, 0, 0), Vector3(3, 9, 9));
    EXPECT_EQ(q.d, -3.0f);
    Plane copy(q);
    EXPECT_EQ(copy.normal, q.normal);
    // Four plain numbers store d as given, without the negation the point form applies.
    EXPECT_EQ(Plane(1, 2, 3, 4).d, 4.0f);
}

TEST(Plane, PointProjectionAndLine)
{
    EXPECT_EQ(Plane(Vector3(0, 0, 1), -5.0f).getPointOnPlane(), Vector3(1, 1, 5));
    EXPECT_EQ(Plane(Vector3(2, 0, 0), -4.0f).getPointOnPlane(), Vector3(2, 1, 1));
    // z is not zero, yet y is the coordinate solved for, with the others set to 1: -(0.0001 + 1) /
    // 0.5 = -2.0002. Dividing by 0.0001 would have given a far away point.
    EXPECT_FLOAT_EQ(Plane(Vector3(0, 0.5f, 0.0001f), 1.0f).getPointOnPlane().y, -2.0002f);

    Plane ground(Vector3::unitZ, 0.0f);
    EXPECT_EQ(ground.projectVector(Vector3(1, 2, 3)), Vector3(1, 2, 0));

    auto parallel = ground.intersectWithLine(Vector3(0, 0, 1), Vector3(1, 0, 1));
    EXPECT_FALSE(parallel.first);
    EXPECT_EQ(parallel.second, Vector3());
    // The line, not only the segment, is intersected.
    auto beyond = ground.intersectWithLine(Vector3(1, 1, 2), Vector3(1, 1, 1));
    EXPECT_TRUE(beyond.first);
    expectNear(beyond.second, Vector3(1, 1, 0));
}

TEST(Triangle, NormalFollowsVertices)
{
    Triangle t(Vector3(0, 0, 0), Vector3(2, 0, 0), Vector3(0, 2, 0));
    EXPECT_EQ(t.normal, Vector3::unitZ);
    // The third corner moves across the x axis, which reverses the winding, so setVertex has to
    // recompute the normal.
    t.setVertex(2, Vector3(0, -2, 0));
    EXPECT_EQ(t.normal, Vector3::negativeUnitZ);
    EXPECT_EQ(t.getVertex(2), Vector3(0, -2, 0));

    Triangle degenerate(Vector3(1, 1, 1), Vector3(1, 1, 1), Vector3(2, 2, 2));
    EXPECT_EQ(degenerate.normal, Vector3());
    // A normal passed first is kept as it is, neither recomputed from the corners nor scaled to
    // unit length.
    Triangle given(Vector3(9, 9, 9), Vector3(), Vector3(1, 0, 0), Vector3(0, 1, 0));
    EXPECT_EQ(given.normal, Vector3(9, 9, 9));
    Triangle none;
    EXPECT_EQ(none.getVertex(1), Vector3());

    Triangle flat(Vector3(0, 0, 1.0f), Vector3(1, 0, 1.0005f), Vector3(0, 1, 0.9995f));
    EXPECT_TRUE(flat.parallelXYPlane());
    EXPECT_FALSE(Triangle(Vector3(), Vector3(1, 0, 0.01f), Vector3(0, 1, 0)).parallelXYPlane());

    // Half a turn about x negates y and z, and m[0][3] adds 5 to x. Corner 1 goes from (2, 0, 0)
    // to (7, 0, 0); the normal turns over but must not pick up the shift.
    Matrix3 turn;
    turn.fromAngleAxis(Vector3::unitX, Math::pi);
    Matrix4 m(turn);
    m[0][3] = 5;
    t.transform(m);
    expectNear(t.getVertex(1), Vector3(7, 0, 0));
    expectNear(t.normal, Vector3::unitZ);
}

TEST(TriangleDeathTest, VertexIndexAsserts)
{
    Triangle t;
    EXPECT_DEATH((void)t.getVertex(3), "index < 3");
    EXPECT_DEATH(t.setVertex(-1, Vector3()), "index < 3");
}
