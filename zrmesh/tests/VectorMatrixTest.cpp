/*
 * Checks the vector and matrix classes against results worked out by hand and against identities,
 * such as a matrix times its inverse being the identity. Values that floats hold exactly are
 * compared with EXPECT_EQ, rounded ones with expectNear. The tests also pin what happens at the
 * edges: zero vectors, singular matrices, gimbal lock, half-turns and a degenerate view. The death
 * tests expect a failed check to end the process with the condition's text on stderr.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "TestMeshes.h"
#include "zrmesh/Math.h"
#include "zrmesh/Matrix3.h"
#include "zrmesh/Matrix4.h"
#include "zrmesh/Vector2.h"
#include "zrmesh/Vector3.h"

using namespace zrmesh;
using zrtest::expectNear;

TEST(Vector, ArithmeticAndNormalising)
{
    Vector3 a(1, 2, 3);
    Vector3 b(-2, 0.5f, 4);
    EXPECT_EQ(a + b, Vector3(-1, 2.5f, 7));
    EXPECT_EQ(a - b, Vector3(3, 1.5f, -1));
    EXPECT_EQ(a * 2.0f, 2.0f * a);
    EXPECT_EQ(a / 2.0f, Vector3(0.5f, 1, 1.5f));
    // 1 * -2 + 2 * 0.5 + 3 * 4 = 11.
    EXPECT_FLOAT_EQ(a.dotProduct(b), 11.0f);
    EXPECT_EQ(Vector3::unitX.crossProduct(Vector3::unitY), Vector3::unitZ);
    EXPECT_FLOAT_EQ(Vector3(3, 4, 0).length(), 5.0f);
    EXPECT_FLOAT_EQ(Vector3(3, 4, 0).squaredLength(), 25.0f);

    Vector3 v(0, 3, 4);
    // normalise() scales in place and returns the length from before, here sqrt(9 + 16) = 5.
    EXPECT_FLOAT_EQ(v.normalise(), 5.0f);
    expectNear(v, Vector3(0, 0.6f, 0.8f));

    // A zero vector stays zero instead of turning into NaNs.
    Vector3 z = Vector3::zero;
    EXPECT_EQ(z.normalise(), 0.0f);
    EXPECT_EQ(z, Vector3::zero);
    Vector2 z2;
    z2.normalise();
    EXPECT_EQ(z2, Vector2::zero);
    EXPECT_FLOAT_EQ(Vector2(6, 8).normalisedCopy().y, 0.8f);
}

TEST(Vector, Constants)
{
    EXPECT_EQ(Vector3::negativeUnitZ, Vector3(0, 0, -1));
    EXPECT_EQ(Vector3::unitScale, Vector3(1, 1, 1));
    EXPECT_EQ(Vector2::negativeUnitY, Vector2(0, -1));
    EXPECT_EQ(Vector2::unitScale, Vector2(1, 1));
    // Compared exactly, so a constant that rounds to a neighbouring float fails.
    EXPECT_EQ(Math::pi, 3.1415927f);
    EXPECT_EQ(Math::twoPi, 6.2831855f);
    EXPECT_EQ(Math::halfPi, 1.5707964f);
    EXPECT_EQ(Math::deg2Rad, 0.017453292f);
    EXPECT_EQ(Math::rad2Deg, 57.2957764f);
    EXPECT_EQ(Matrix4::zeroAffine[3][3], 1.0f);
    EXPECT_EQ(Matrix4::zeroAffine[0][0], 0.0f);
    // The y axis is flipped: the top of clip space, y = 1, becomes y = 0 in the image.
    EXPECT_EQ(Matrix4::clipSpace2dToImageSpace * Vector3(1, 1, 0), Vector3(1, 0, 0));
}

TEST(VectorDeathTest, DivisionByZeroAsserts)
{
    // The second argument is a pattern for the printed condition, so rewording the condition in
    // the operator breaks this test.
    EXPECT_DEATH((void)(Vector3(1, 2, 3) / 0.0f), "scalar != 0.0f");
    EXPECT_DEATH((void)(Vector2(1, 2) / 0.0f), "scalar != 0.0f");
}

TEST(Matrix3, ProductsFollowColumnVectorConvention)
{
    Matrix3 a(1, 2, 3, 4, 5, 6, 7, 8, 10);
    Vector3 v(1, -1, 2);
    // M * v uses rows, v * M uses columns.
    EXPECT_EQ(a * v, Vector3(5, 11, 19));
    // The first entry uses column 0: 1 * 1 - 1 * 4 + 2 * 7 = 11. In a * v it uses row 0: 1 - 2 + 6
    // = 5.
    EXPECT_EQ(v * a, Vector3(11, 13, 17));
    EXPECT_EQ(a.transpose() * v, v * a);
    Matrix3 b;
    b.fromAngleAxis(Vector3::unitZ, Math::halfPi);
    expectNear((a * b) * v, a * (b * v));
    EXPECT_EQ(a + (-a), Matrix3::zero);
    EXPECT_EQ(a - a, Matrix3::zero);
    EXPECT_EQ(2.0f * a, a * 2.0f);
    EXPECT_FLOAT_EQ(a.determinant(), -3.0f);
    EXPECT_EQ(Matrix3(), Matrix3::identity);

    Matrix3 cols;
    cols.fromAxes(Vector3(1, 2, 3), Vector3(4, 5, 6), Vector3(7, 8, 9));
    EXPECT_EQ(cols.getColumn(1), Vector3(4, 5, 6));
    // The axes become columns, so row 0, column 2 holds the x of the third axis.
    EXPECT_EQ(cols[0][2], 7.0f);
}

TEST(Matrix3DeathTest, ColumnIndexAsserts)
{
    Matrix3 m;
    EXPECT_DEATH((void)m.getColumn(3), "col < 3");
    EXPECT_DEATH(m.setColumn(3, Vector3()), "col < 3");
}

TEST(Matrix3, InverseAndSingularTolerance)
{
    Matrix3 a(2, 0, 1, 1, 3, 0, 0, 1, 4);
    Matrix3 inv;
    // The determinant is 2 * 12 + 1 * 1 = 25, far above the tolerance.
    ASSERT_TRUE(a.inverse(inv, 1e-3f));
    expectNear(a * inv, Matrix3::identity);

    // det = 0.0005: refused, the unscaled adjugate stays in the output.
    Matrix3 small(0.05f, 0, 0, 0, 0.1f, 0, 0, 0, 0.1f);
    Matrix3 out;
    EXPECT_FALSE(small.inverse(out, 1e-3f));
    // Each diagonal entry is the product of the other two: 0.1 * 0.1 = 0.01 and 0.05 * 0.1 =
    // 0.005. Dividing by the determinant is the step left out.
    expectNear(out, Matrix3(0.01f, 0, 0, 0, 0.005f, 0, 0, 0, 0.005f), 1e-7f);
    // This overload has no flag to report a refusal; the caller gets the same undivided matrix
    // back.
    expectNear(small.inverse(1e-3f), out, 0.0f);
}

TEST(Matrix3, EulerAnglesRoundTrip)
{
    struct Case {
        float a, b, c;
    };
    // The second angle stays strictly between -pi/2 and pi/2. Beyond that range another triple
    // describes the same rotation, and the round trip could not return the one put in.
    for (const Case& k : {Case{0.3f, -0.7f, 1.1f}, Case{-2.5f, 1.2f, 0.4f}, Case{0, 0, 0}, Case{3.0f, -1.5f, -3.0f}}) {
        Matrix3 m;
        m.fromEulerAnglesXYZ(k.a, k.b, k.c);
        float a = 0, b = 0, c = 0;
        EXPECT_TRUE(m.toEulerAnglesXYZ(a, b, c));
        EXPECT_NEAR(a, k.a, 1e-4f);
        EXPECT_NEAR(b, k.b, 1e-4f);
        EXPECT_NEAR(c, k.c, 1e-4f);
    }
    // Gimbal lock at pi/2: no unique answer, third angle 0.
    Matrix3 m;
    m.fromEulerAnglesXYZ(0.2f, Math::halfPi, 0.0f);
    // Set to 1 so that the zero expected in c below must have been written by the call.
    float a = 1, b = 1, c = 1;
    EXPECT_FALSE(m.toEulerAnglesXYZ(a, b, c));
    EXPECT_EQ(c, 0.0f);
    EXPECT_FALSE(std::isnan(b));
    // m02 rounded a little past 1 still gives a number.
    Matrix3 past(0, 0, 1.0000001f, 0, 1, 0, -1, 0, 0);
    EXPECT_FALSE(past.toEulerAnglesXYZ(a, b, c));
    EXPECT_FLOAT_EQ(b, Math::halfPi);
}

TEST(Matrix3, AngleAxis)
{
    Vector3 axis;
    float angle = -1;
    Matrix3::identity.toAngleAxis(axis, angle);
    EXPECT_EQ(angle, 0.0f);
    // With no turn every axis fits, so the x axis is the agreed answer.
    EXPECT_EQ(axis, Vector3::unitX);

    // (1, 2, 2) has length 3, so the division gives a unit axis.
    Vector3 dir = Vector3(1, 2, 2) / 3.0f;
    Matrix3 r;
    r.fromAngleAxis(dir, 1.2f);
    r.toAngleAxis(axis, angle);
    EXPECT_NEAR(angle, 1.2f, 1e-5f);
    expectNear(axis, dir);
    expectNear(r * dir, dir);

    // Half-turn about a diagonal axis.
    Vector3 half = Vector3(0, 1, 1).normalisedCopy();
    r.fromAngleAxis(half, Math::pi);
    r.toAngleAxis(axis, angle);
    EXPECT_NEAR(angle, Math::pi, 1e-5f);
    // Both half and -half describe a half-turn, and the matrix is symmetric up to rounding, so the
    // differences across its diagonal hardly reveal the axis. The test pins the positive one, with
    // a wider tolerance.
    expectNear(axis, half, 1e-3f);

    // A rotation whose trace rounding pushed past 3 is the identity, not NaN.
    Matrix3 nearId(1.0000001f, 0, 0, 0, 1.0000001f, 0, 0, 0, 1);
    // The cosine is (trace - 1) / 2, here slightly above 1, where acos has no value.
    nearId.toAngleAxis(axis, angle);
    EXPECT_EQ(angle, 0.0f);
    EXPECT_EQ(axis, Vector3::unitX);
}

TEST(Matrix3, MakeupMatrixEqualAndGeneralDirections)
{
    Matrix3 m;
    Vector3 a = Vector3(0.3f, -0.4f, 0.866f).normalisedCopy();
    m.makeupMatrix(a, a);
    expectNear(m, Matrix3::identity);

    Vector3 b = Vector3(-0.2f, 0.9f, 0.1f).normalisedCopy();
    m.makeupMatrix(a, b);
    // Reaching b is not enough, as a shear or mirror could do that too; the determinant and scale
    // checks that follow narrow it to a rotation.
    expectNear(m * a, b);
    EXPECT_NEAR(m.determinant(), 1.0f, 1e-5f);
    EXPECT_FALSE(m.hasScale());
}

TEST(Matrix3, MakeupMatrixOppositeDirectionsIsAlwaysAHalfTurn)
{
    // The z axis case keeps its stated axis (0, -1, 0) and result.
    Matrix3 m;
    m.makeupMatrix(Vector3::unitZ, Vector3::negativeUnitZ);
    expectNear(m, Matrix3(-1, 0, 0, 0, 1, 0, 0, 0, -1));

    // The cross product of a and -a is zero and gives no axis, so one must be found another way.
    // Coordinate axes and directions with a zero component are included because a fixed helper
    // vector could be parallel to one of them.
    for (Vector3 a : {Vector3::unitX, Vector3::unitY, Vector3(1, 0, 1).normalisedCopy(),
                      Vector3(0.6f, 0.0f, -0.8f), Vector3(1, 2, 3).normalisedCopy(),
                      Vector3(-0.48f, 0.6f, 0.64f)}) {
        m.makeupMatrix(a, -a);
        // A half-turn: turns a onto -a, keeps its axis, det +1 (never -I).
        expectNear(m * a, -a);
        // -I also takes a to -a and squares to the identity; its determinant of -1 is what gives
        // it away.
        EXPECT_NEAR(m.determinant(), 1.0f, 1e-5f) << a.x << " " << a.y << " " << a.z;
        expectNear(m * m, Matrix3::identity);
        EXPECT_FALSE(m == -Matrix3::identity);
    }
}

TEST(Matrix3, OrthonormalizeAndQdu)
{
    Matrix3 rot;
    rot.fromEulerAnglesXYZ(0.4f, 0.2f, -0.9f);
    // Scaling on the right multiplies the columns of rot, so they stay perpendicular with lengths
    // 2, 3 and 0.5.
    Matrix3 scaled = rot * Matrix3(2, 0, 0, 0, 3, 0, 0, 0, 0.5f);
    EXPECT_TRUE(scaled.hasScale());
    EXPECT_FALSE(rot.hasScale());

    Matrix3 q;
    Vector3 d, u;
    scaled.qduDecomposition(q, d, u);
    expectNear(q, rot);
    expectNear(d, Vector3(2, 3, 0.5f));
    // u holds the shear, which is zero because the columns are perpendicular.
    expectNear(u, Vector3(), 1e-5f);

    Matrix3 on = scaled;
    on.orthonormalize();
    expectNear(on, rot);

    // A mirror: Q keeps det +1, the sign moves into D.
    Matrix3 mirror(-1, 0, 0, 0, 1, 0, 0, 0, 1);
    mirror.qduDecomposition(q, d, u);
    EXPECT_NEAR(q.determinant(), 1.0f, 1e-6f);
    // Which entry of d turns negative is left open; only the product has to give the mirror back.
    expectNear(q * Matrix3(d.x, 0, 0, 0, d.y, 0, 0, 0, d.z), mirror);
}

TEST(Matrix4, PointTransformAndProductOrder)
{
    Matrix4 t(1, 0, 0, 10, 0, 1, 0, 20, 0, 0, 1, 30, 0, 0, 0, 1);
    Matrix4 s(2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1);
    Vector3 p(1, 2, 3);
    EXPECT_EQ(t * p, Vector3(11, 22, 33));
    // A * B applies B first.
    EXPECT_EQ((t * s) * p, Vector3(12, 24, 36));
    // Here the translation comes first: (11, 22, 33), then doubled. Above, (2, 4, 6) is shifted by
    // (10, 20, 30).
    EXPECT_EQ((s * t) * p, Vector3(22, 44, 66));
    EXPECT_EQ(Matrix4(), Matrix4::identity);

    // Perspective divide by the last row.
    Matrix4 persp(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0);
    // The last row makes the divisor w equal to z, here 2, so (2, 4, 2) becomes (1, 2, 1).
    EXPECT_EQ(persp * Vector3(2, 4, 2), Vector3(1, 2, 1));

    Matrix3 r;
    r.fromAngleAxis(Vector3::unitZ, Math::halfPi);
    Matrix4 r4(r);
    expectNear(r4 * Vector3(1, 0, 5), Vector3(0, 1, 5));
    EXPECT_EQ(r4[3][3], 1.0f);
}

TEST(Matrix4, InverseAndDeterminant)
{
    Matrix3 r;
    r.fromEulerAnglesXYZ(0.3f, -1.1f, 2.0f);
    Matrix4 m;
    m.makeTransform(Vector3(5, -3, 12), Vector3(2, 0.5f, 3), r);
    // Only the scale counts: 2 * 0.5 * 3 = 3. Rotation has determinant 1 and translation adds
    // nothing.
    EXPECT_NEAR(m.determinant(), 3.0f, 1e-4f);
    expectNear(m * m.inverse(), Matrix4::identity, 1e-5f);
    expectNear(m.inverse() * m, Matrix4::identity, 1e-5f);

    // The last row is not 0, 0, 0, 1, so a shortcut for affine matrices would fail here.
    Matrix4 general(2, 1, 0, 3, 0, 1, 4, 1, 1, 0, 1, 0, 2, 2, 0, 1);
    expectNear(general * general.inverse(), Matrix4::identity, 1e-5f);
    EXPECT_NEAR(general.determinant(), -26.0f, 1e-4f);

    Matrix4 singular = Matrix4::zero;
    Matrix4 inv = singular.inverse();
    // Unlike Matrix3, nothing is refused: the caller has to check for a zero determinant or a
    // result that is not finite.
    EXPECT_FALSE(std::isfinite(inv[0][0]));
}

TEST(Matrix4, DecompositionRecoversTransform)
{
    Matrix3 r;
    r.fromAngleAxis(Vector3(0, 0.6f, 0.8f), 0.7f);
    Matrix4 m;
    m.makeTransform(Vector3(1, 2, 3), Vector3(4, 5, 6), r);
    Vector3 pos, scale;
    Matrix3 orient;
    m.decomposition(pos, scale, orient);
    EXPECT_EQ(pos, Vector3(1, 2, 3));
    expectNear(scale, Vector3(4, 5, 6), 1e-4f);
    expectNear(orient, r);

    Vector3 rot;
    Math::decomposeMatrix(m, pos, scale, rot);
    // The rotation comes back as axis times angle in degrees: 0.7 rad is about 40.1, giving
    // roughly (0, 24.1, 32.1).
    expectNear(rot, Vector3(0, 0.6f, 0.8f) * (0.7f * Math::rad2Deg), 1e-3f);
}

TEST(Matrix4DeathTest, DecompositionNeedsAffine)
{
    Matrix4 m = Matrix4::identity;
    // An affine matrix has the last row 0, 0, 0, 1; this entry breaks it.
    m[3][0] = 0.5f;
    Vector3 p, s;
    Matrix3 o;
    EXPECT_DEATH(m.decomposition(p, s, o), "isAffine\\(\\)");
}

TEST(Matrix4, LookAt)
{
    Matrix4 view = Matrix4::zero;
    view.lookAt(Vector3(0, -10, 0), Vector3(), Vector3::unitZ);
    // The eye lands at the origin, the target straight ahead on -z.
    expectNear(view * Vector3(0, -10, 0), Vector3());
    expectNear(view * Vector3(), Vector3(0, 0, -10));
    // One unit along the up vector from the eye becomes +y in the view.
    expectNear(view * Vector3(0, -10, 1), Vector3(0, 1, 0));

    // Up parallel to the view direction degenerates to zero rows.
    view.lookAt(Vector3(0, 0, 10), Vector3(), Vector3::unitZ);
    // The sideways and upward axes come from cross products that vanish here; only the depth row,
    // z - 10, survives. Callers need an up vector that is not parallel to the view.
    expectNear(view, Matrix4(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, -10, 0, 0, 0, 1), 0.0f);
}
