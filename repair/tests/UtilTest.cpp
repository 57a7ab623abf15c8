/*
 * Checks the small geometry helpers of the repair against tables of hand-worked cases: the cosine
 * of an angle, barycentric coordinates, projection onto a plane and nearness to a segment. Each
 * test runs one table through one helper, or two that must agree, with degenerate input beside the
 * ordinary rows.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "RepairFixtures.h"
#include "Util.h"

using zrmesh::Vector3;
using zrrepair::Util;

TEST(RepairUtil, CosineOfAngle)
{
    struct Case {
        Vector3 a, o, b;
        double expected;
    };
    // The arms run from o to a and to b. In the second row they are (1, 1, 0) and (2, 0, 0), 45
    // degrees apart. An arm of zero length gives 0, not a division by zero.
    const Case cases[] = {
        {{1, 0, 0}, {0, 0, 0}, {0, 1, 0}, 0.0},
        {{1, 1, 0}, {0, 0, 0}, {2, 0, 0}, std::sqrt(0.5)},
        {{0, 0, 0}, {0, 0, 0}, {2, 0, 0}, 0.0},
        {{3, 0, 0}, {1, 0, 0}, {-5, 0, 0}, -1.0},
        {{1, 2, 3}, {1, 2, 3}, {1, 2, 3}, 0.0},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(Util::getCosofAngleAOB(c.a, c.o, c.b), c.expected, 1e-6);
    }
}

TEST(RepairUtil, BarycentricCoordinates)
{
    const Vector3 a(0, 0, 0);
    const Vector3 b(1, 0, 0);
    const Vector3 c(0, 1, 0);
    struct Case {
        Vector3 p, a, b, c, expected;
        bool inside;
    };
    const float third = 0.33333334f;
    // The expected vector holds the weights of the three corners in argument order, summing to 1.
    // For (2, 3, 0) they are 1 - 2 - 3 = -4, 2 and 3, and the negative one puts the point outside.
    const Case cases[] = {
        {{0.2f, 0.3f, 0}, a, b, c, {0.5f, 0.2f, 0.3f}, true},
        // Off the plane: like its projection.
        {{0.2f, 0.3f, 5}, a, b, c, {0.5f, 0.2f, 0.3f}, true},
        // The winding does not matter.
        {{0.2f, 0.3f, 0}, a, c, b, {0.5f, 0.3f, 0.2f}, true},
        {{2, 3, 0}, a, b, c, {-4, 2, 3}, false},
        // On an edge counts as inside.
        {{0.5f, 0, 0}, a, b, c, {0.5f, 0.5f, 0}, true},
        // Collinear corners: the centre, and always inside.
        {{7, 7, 7}, {0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {third, third, third}, true},
    };
    for (const Case& k : cases) {
        zrtest::expectNear(Util::getBaryCoordInATriangle(k.p, k.a, k.b, k.c), k.expected);
        EXPECT_EQ(Util::isPointInTriangle(k.p, k.a, k.b, k.c), k.inside);
    }
}

TEST(RepairUtil, ProjectionOntoPlane)
{
    struct Case {
        Vector3 p, a, n, expected;
    };
    // The normals need not have unit length. In the third row p · n = 4 and n · n = 2, so p moves
    // by -2n to (2, -2, 0).
    const Case cases[] = {
        {{1, 2, 3}, {0, 0, 1}, {0, 0, 2}, {1, 2, 1}},
        // From below the plane the other formula applies.
        {{1, 2, -3}, {0, 0, 1}, {0, 0, 2}, {1, 2, 1}},
        {{4, 0, 0}, {0, 0, 0}, {1, 1, 0}, {2, -2, 0}},
        {{0, 5, 0}, {0, 5, 0}, {0, 1, 0}, {0, 5, 0}},
    };
    for (const Case& c : cases) {
        zrtest::expectNear(Util::getMapPntOnPlane(c.p, c.a, c.n), c.expected);
    }
}

TEST(RepairUtil, PointInSegment)
{
    const Vector3 a(0, 0, 0);
    const Vector3 b(1, 0, 0);
    struct Case {
        Vector3 p, a, b;
        float tolerance;
        bool expected;
    };
    // The tolerance works sideways only and is a strict bound: 0.01 before the start is refused
    // even with 0.1 allowed, while both end points themselves count.
    const Case cases[] = {
        {{0.5f, 0.01f, 0}, a, b, 0.1f, true},
        {{0.5f, 0.2f, 0}, a, b, 0.1f, false},
        {{1.5f, 0, 0}, a, b, 0.1f, false},
        {{-0.01f, 0, 0}, a, b, 0.1f, false},
        // Exactly on the segment: a zero tolerance still accepts nothing.
        {{0.5f, 0, 0}, a, b, 0.0f, false},
        {{0.0f, 0, 0}, a, b, 0.1f, true},
        {{1.0f, 0, 0}, a, b, 0.1f, true},
        // Segments shorter than 0.001 hold nothing.
        {{0.0004f, 0, 0}, a, {0.0008f, 0, 0}, 1.0f, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Util::isPointInSegment(c.p, c.a, c.b, c.tolerance), c.expected)
            << c.p.x << ", " << c.p.y << " tol " << c.tolerance;
    }
}
