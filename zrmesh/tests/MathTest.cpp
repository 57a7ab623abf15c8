/*
 * Checks the free geometry functions of Math with small inputs whose answers can be worked out on
 * paper. Many tests are tables of cases run through one loop, with the inputs printed on failure
 * to tell the rows apart. Most intersection functions return a pair of a hit flag and a result,
 * and several tests also fix what that result is on a miss. The polygon and split functions fill a
 * vector passed in by the caller, so what it held before matters.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "TestMeshes.h"
#include "zrmesh/Math.h"

using namespace zrmesh;
using zrtest::expectNear;

TEST(Math, ClampedArcFunctions)
{
    EXPECT_EQ(Math::ACos(1.5f), 0.0f);
    EXPECT_EQ(Math::ACos(-2.0f), Math::pi);
    // NaN ends up at the lower clamp, with the same result as an input of -1: pi here and -halfPi
    // for ASin.
    EXPECT_EQ(Math::ACos(NAN), Math::pi);
    EXPECT_FLOAT_EQ(Math::ACos(0.5f), std::acos(0.5f));
    EXPECT_EQ(Math::ASin(2.0f), Math::halfPi);
    EXPECT_EQ(Math::ASin(-1.0f), -Math::halfPi);
    EXPECT_EQ(Math::ASin(NAN), -Math::halfPi);
    // The normal is the bare cross product of the edges, not a unit vector; its length 6 is twice
    // the triangle's area.
    EXPECT_EQ(Math::calculateFaceNormal(Vector3(), Vector3(2, 0, 0), Vector3(0, 3, 0)), Vector3(0, 0, 6));
}

TEST(Math, RayAgainstBox)
{
    const AABB box(Vector3(0, 0, 0), Vector3(1, 1, 1));
    struct Case {
        Vector3 origin, dir;
        bool hit;
        float t;
    };
    // t counts lengths of dir, so from z = 5 with dir -2 the face at z = 1 is (5 - 1) / 2 = 2
    // away. In the last row the x face is reached at t = 1 with y = -1, outside the box; the y
    // face at t = 2 has x = 1, just on the bound, and is taken.
    const Case cases[] = {
        {{0.5f, 0.5f, 0.5f}, {1, 0, 0}, true, 0},     // inside
        {{-5, 0.5f, 0.5f}, {-1, 0, 0}, false, 0},     // pointing away
        {{-5, 0.5f, 0.5f}, {1, 0, 0}, true, 5},       // min-x face
        {{0.5f, 0.5f, 5}, {0, 0, -2}, true, 2},       // max-z face, unnormalised
        {{-1, 1, 0.5f}, {1, 0, 0}, true, 1},          // along an edge: bounds inclusive
        {{0, 0.5f, 0.5f}, {1, 0, 0}, true, 0},        // on the face, going in
        {{-1, 2, 0.5f}, {1, 0, 0}, false, 0},         // passes beside
        {{-1, -3, 0.5f}, {1, 1, 0}, false, 0},        // diagonal miss
        {{-1, -2, 0.5f}, {1, 1, 0}, true, 2},         // only the y face lands inside
    };
    for (const Case& c : cases) {
        auto r = Math::intersects(Ray(c.origin, c.dir), box);
        EXPECT_EQ(r.first, c.hit) << c.origin.x << "," << c.origin.y << "," << c.origin.z;
        // Compared for misses too: their t must be 0.
        EXPECT_FLOAT_EQ(r.second, c.t);
    }
}

TEST(Math, RayAgainstTriangleIsTwoSided)
{
    Vector3 a(0, 0, 0), b(1, 0, 0), c(0, 1, 0);
    auto down = Math::intersects(Ray(Vector3(0.2f, 0.2f, 1), Vector3(0, 0, -1)), a, b, c);
    EXPECT_TRUE(down.first);
    EXPECT_FLOAT_EQ(down.second, 1.0f);
    // Swapping b and c turns the face away from the ray, and it is still hit.
    EXPECT_TRUE(Math::intersects(Ray(Vector3(0.2f, 0.2f, 1), Vector3(0, 0, -1)), a, c, b).first);
    // Behind the origin: still a hit, with a negative parameter.
    auto behind = Math::intersects(Ray(Vector3(0.2f, 0.2f, -1), Vector3(0, 0, -1)), Triangle(a, b, c));
    // From z = -1 heading down, the plane z = 0 lies one length back, so a caller that wants hits
    // ahead of the origin must check the sign.
    EXPECT_TRUE(behind.first);
    EXPECT_FLOAT_EQ(behind.second, -1.0f);
    // Parallel to the plane, or outside the triangle: no hit, t 0.
    auto parallel = Math::intersects(Ray(Vector3(0.2f, 0.2f, 1), Vector3(1, 0, 0)), a, b, c);
    EXPECT_FALSE(parallel.first);
    EXPECT_EQ(parallel.second, 0.0f);
    EXPECT_FALSE(Math::intersects(Ray(Vector3(0.8f, 0.8f, 1), Vector3(0, 0, -1)), a, b, c).first);
}

TEST(Math, PointInPolygonWindingNumber)
{
    const std::vector<Vector2> closed = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}};
    // Dropping the last point removes the left edge. For (-0.5, 0.5) the right edge then counts 1
    // with nothing to cancel it, and the point is taken as inside, so callers must repeat the
    // first point.
    const std::vector<Vector2> open(closed.begin(), closed.end() - 1);
    const std::vector<Vector2> clockwise(closed.rbegin(), closed.rend());
    EXPECT_TRUE(Math::isPointInPolygon(Vector2(0.5f, 0.5f), closed));
    EXPECT_FALSE(Math::isPointInPolygon(Vector2(-0.5f, 0.5f), closed));
    EXPECT_FALSE(Math::isPointInPolygon(Vector2(1.5f, 0.5f), closed));
    EXPECT_TRUE(Math::isPointInPolygon(Vector2(0.5f, 0.5f), clockwise));
    // Without the repeated first point the closing edge is missing.
    EXPECT_TRUE(Math::isPointInPolygon(Vector2(-0.5f, 0.5f), open));
    EXPECT_FALSE(Math::isPointInPolygon(Vector2(0, 0), {Vector2(0, 0)}));
}

TEST(Math, EdgeCrossingAtHeight)
{
    struct Case {
        Vector2 prev, cur, next;
        bool hit;
        Vector2 at;
    };
    // Heights within 0.0005 of the line count as on it. A vertex on the line is a crossing when it
    // is cur and its neighbours lie on opposite sides; as prev, in the last row, it gives none, so
    // walking round a polygon doesn't report it twice. A run along the line is reported where it
    // leaves, not where it arrives.
    const Case cases[] = {
        {{0, -1}, {1, -1}, {2, -1}, false, {}},         // all below
        {{0, 0}, {1, 0.0005f}, {2, -0.0005f}, false, {}}, // all on the line
        {{0, -1}, {1, 0}, {2, 1}, true, {1, 0}},         // through the vertex upwards
        {{0, 1}, {1, 0}, {2, -1}, true, {1, 0}},         // through the vertex downwards
        {{0, 1}, {1, 0}, {2, 1}, false, {}},             // touching from above
        {{0, -1}, {1, 0}, {2, -1}, false, {}},           // touching from below
        {{0, -1}, {1, 0}, {2, 0}, false, {}},            // runs onto the line
        {{0, 0.0005f}, {1, 0}, {2, 1}, true, {0, 0.0005f}}, // leaves the line: previous point
        {{0, -1}, {2, 1}, {3, 5}, true, {1, 0}},         // plain crossing
        {{0, 0}, {1, 1}, {2, 2}, false, {}},             // starts on the line
    };
    for (const Case& c : cases) {
        Vector2 out(-99, -99);
        bool hit = Math::intersect(Vector2(), Vector2(), c.prev, c.cur, c.next, 0.0f, out);
        EXPECT_EQ(hit, c.hit) << c.prev.y << " " << c.cur.y << " " << c.next.y;
        // On a miss the content of out is left open, so it is not compared.
        if (c.hit) {
            expectNear(out, c.at);
        }
    }
}

TEST(Math, PolygonCrossingsAtHeight)
{
    const std::vector<Vector2> square = {{0, 0}, {2, 0}, {2, 2}, {0, 2}, {0, 0}};
    const Vector2 lo(0, 0), hi(2, 2);
    std::vector<Vector2> out;
    EXPECT_TRUE(Math::intersect(Vector2(-1, 1), Vector2(3, 1), square, lo, hi, 1.0f, out));
    ASSERT_EQ(out.size(), 2u);
    // Crossings come in the order of the polygon's edges, not along the segment: the right side is
    // walked before the left.
    expectNear(out[0], Vector2(2, 1));
    expectNear(out[1], Vector2(0, 1));

    // Cleared once so that the empty check at the end covers all four calls below.
    out.clear();
    EXPECT_FALSE(Math::intersect(Vector2(-1, 3), Vector2(3, 3), square, lo, hi, 3.0f, out));
    EXPECT_FALSE(Math::intersect(Vector2(-3, 1), Vector2(-1, 1), square, lo, hi, 1.0f, out));
    EXPECT_FALSE(Math::intersect(Vector2(3, 1), Vector2(4, 1), square, lo, hi, 1.0f, out));
    // True here means that the bounds were not ruled out. A single point has no edges, so nothing
    // is added, and a caller must look at out as well.
    EXPECT_TRUE(Math::intersect(Vector2(-1, 1), Vector2(3, 1), {Vector2(1, 1)}, lo, hi, 1.0f, out));
    EXPECT_TRUE(out.empty());
}

TEST(Math, CircleAgainstSegment)
{
    const Vector2 c(0, 0);
    // Neither end is in the circle, so the point returned is the foot of the perpendicular from
    // the centre, 0.5 away. An end that lies inside is returned itself, as the next two checks
    // show.
    auto foot = Math::intersects(c, 1.0f, Vector2(2, 0.5f), Vector2(-2, 0.5f));
    EXPECT_TRUE(foot.first);
    expectNear(foot.second, Vector2(0, 0.5f));
    EXPECT_EQ(Math::intersects(c, 1.0f, Vector2(0.5f, 0), Vector2(5, 5)).second, Vector2(0.5f, 0));
    EXPECT_EQ(Math::intersects(c, 1.0f, Vector2(5, 5), Vector2(0, 0.5f)).second, Vector2(0, 0.5f));
    EXPECT_FALSE(Math::intersects(c, 1.0f, Vector2(2, 2), Vector2(-2, 2)).first);
    // The line through these points passes 0.5 from the centre, but its foot at x = 0 lies off the
    // segment, which starts at x = 2.
    EXPECT_FALSE(Math::intersects(c, 1.0f, Vector2(2, 0.5f), Vector2(3, 0.5f)).first);
    EXPECT_TRUE(Math::isPointInCircle(c, 1.0f, Vector2(0.6f, 0.8f)));
    EXPECT_FALSE(Math::isPointInCircle(c, 1.0f, Vector2(0.8f, 0.8f)));
}

TEST(Math, CircleAgainstTriangleEitherWinding)
{
    const Vector2 c(0, 0);
    struct Case {
        Vector2 p0, p1, p2;
        bool hit;
        Vector2 at;
    };
    // The point returned depends on how they meet: the centre itself when the triangle covers it,
    // a corner inside the circle, or the foot on a crossing edge. Swapping p1 and p2 reverses the
    // winding and must change nothing.
    const Case cases[] = {
        {{-5, -5}, {5, -5}, {0, 5}, true, {0, 0}},       // centre inside, counter-clockwise
        {{-5, -5}, {0, 5}, {5, -5}, true, {0, 0}},       // centre inside, clockwise
        {{3, 3}, {0.5f, 0}, {3, -3}, true, {0.5f, 0}},   // a corner in the circle
        {{-5, 0.5f}, {5, 0.5f}, {0, 10}, true, {0, 0.5f}}, // an edge crosses
        {{-5, 0.5f}, {0, 10}, {5, 0.5f}, true, {0, 0.5f}}, // the same, clockwise
        {{-5, 2}, {5, 2}, {0, 10}, false, {}},           // clear of it
    };
    for (const Case& k : cases) {
        auto r = Math::intersects(c, 1.0f, k.p0, k.p1, k.p2);
        EXPECT_EQ(r.first, k.hit) << k.p0.x << "," << k.p0.y << " " << k.p1.x << "," << k.p1.y;
        if (k.hit) {
            expectNear(r.second, k.at);
        }
    }
}

TEST(Math, CircleAgainstTriangleHeight)
{
    const Vector2 c(0, 0);
    auto flat = Math::intersects(c, 1.0f, Vector3(-5, -5, 2), Vector3(5, -5, 2.0005f), Vector3(0, 5, 1.9995f));
    ASSERT_TRUE(flat.first);
    // Interpolating the corners at the centre would give 1.999875. The exact 2 shows that a nearly
    // flat triangle takes its height from a corner.
    EXPECT_EQ(flat.second, Vector3(0, 0, 2));

    auto slope = Math::intersects(c, 1.0f, Vector3(-5, -5, 0), Vector3(5, -5, 0), Vector3(0, 5, 10));
    ASSERT_TRUE(slope.first);
    // Height grows with distance in x and y from the lowest corner: sqrt(50) to the centre, over
    // sqrt(125) to the highest corner, times the rise of 10, about 6.32. The plane itself is at 5
    // there.
    EXPECT_NEAR(slope.second.z, std::sqrt(50.0f) * 10.0f / std::sqrt(125.0f), 1e-4f);

    // A vertical wall: its highest and lowest corners share x and y.
    auto wall = Math::intersects(Vector2(2, 0.5f), 1.0f, Vector3(0, 0, 0), Vector3(0, 0, 10), Vector3(5, 0, 0));
    ASSERT_TRUE(wall.first);
    EXPECT_TRUE(std::isfinite(wall.second.z));
    // The distance in x and y between those two corners is 0 and can't be divided by, so the
    // highest corner's z is used. x and y are the foot of (2, 0.5) on the wall.
    EXPECT_EQ(wall.second, Vector3(2, 0, 10));

    auto miss = Math::intersects(Vector2(20, 20), 1.0f, Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0));
    EXPECT_FALSE(miss.first);
    EXPECT_EQ(miss.second, Vector3());
}

TEST(Math, SplitSegment)
{
    // The stale point must go: split replaces the content, otherwise the size below would be 4.
    std::vector<Vector2> out = {Vector2(9, 9)};
    Math::split(out, Vector2(0, 0), Vector2(3, 0), 1.0f);
    ASSERT_EQ(out.size(), 3u);
    expectNear(out[2], Vector2(3, 0));
    // The length 2.2 holds three whole steps of 0.7, giving y = 1.7, 2.4 and 3.1. The start is
    // left out, and the end appears only when a step lands on it, as (3, 0) did above.
    Math::split(out, Vector2(1, 1), Vector2(1, 3.2f), 0.7f);
    ASSERT_EQ(out.size(), 3u);
    expectNear(out[0], Vector2(1, 1.7f));
    Math::split(out, Vector2(1, 1), Vector2(1, 1), 0.5f);
    EXPECT_TRUE(out.empty());
}

TEST(MathDeathTest, SplitNeedsPositiveSpacing)
{
    std::vector<Vector2> out;
    // The number of steps comes from dividing by the spacing, so zero is stopped by an assertion.
    // EXPECT_DEATH runs the call in a child process and matches the assertion's text, so rewording
    // the condition breaks this test.
    EXPECT_DEATH(Math::split(out, Vector2(), Vector2(1, 0), 0.0f), "sep > 0.0f");
}
