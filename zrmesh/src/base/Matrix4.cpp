/*
 * Arithmetic for 4x4 matrices stored as m[row][column], with the translation in the last column.
 * makeTransform composes position, rotation and scale, and decomposition takes them apart again
 * through Matrix3::qduDecomposition. The determinant and the inverse share one set of 2x2 minors,
 * so both see the same intermediate values.
 */
#include "zrmesh/Matrix4.h"

#include <cassert>

namespace zrmesh {

namespace {

// 2x2 minors of rows 0-1 (s) and rows 2-3 (c): the Laplace expansion by
// complementary minors gives the determinant and every cofactor from them.
struct Minors {
    // Numbered by column pair: 01, 02, 03, 12, 13, 23. s and c therefore cover complementary
    // columns when their numbers add up to 5, as in s0 * c5.
    float s0, s1, s2, s3, s4, s5;
    float c0, c1, c2, c3, c4, c5;

    explicit Minors(const float (&m)[4][4])
    {
        s0 = m[0][0] * m[1][1] - m[1][0] * m[0][1];
        s1 = m[0][0] * m[1][2] - m[1][0] * m[0][2];
        s2 = m[0][0] * m[1][3] - m[1][0] * m[0][3];
        s3 = m[0][1] * m[1][2] - m[1][1] * m[0][2];
        s4 = m[0][1] * m[1][3] - m[1][1] * m[0][3];
        s5 = m[0][2] * m[1][3] - m[1][2] * m[0][3];
        c5 = m[2][2] * m[3][3] - m[3][2] * m[2][3];
        c4 = m[2][1] * m[3][3] - m[3][1] * m[2][3];
        c3 = m[2][1] * m[3][2] - m[3][1] * m[2][2];
        c2 = m[2][0] * m[3][3] - m[3][0] * m[2][3];
        c1 = m[2][0] * m[3][2] - m[3][0] * m[2][2];
        c0 = m[2][0] * m[3][1] - m[3][0] * m[2][1];
    }

    float determinant() const { return s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0; }
};

} // namespace

Matrix4 Matrix4::operator*(const Matrix4& rhs) const
{
    Matrix4 prod;
    for (size_t r = 0; r < 4; ++r) {
        for (size_t c = 0; c < 4; ++c) {
            prod.m[r][c] = m[r][0] * rhs.m[0][c] + m[r][1] * rhs.m[1][c] + m[r][2] * rhs.m[2][c] +
                           m[r][3] * rhs.m[3][c];
        }
    }
    return prod;
}

Vector3 Matrix4::operator*(const Vector3& p) const
{
    // Points are divided by w; a last row of (0, 0, 0, 1) makes it 1 and changes nothing. Points
    // with w = 0 give non-finite results.
    float w = m[3][0] * p.x + m[3][1] * p.y + m[3][2] * p.z + m[3][3];
    return Vector3((m[0][0] * p.x + m[0][1] * p.y + m[0][2] * p.z + m[0][3]) / w,
                   (m[1][0] * p.x + m[1][1] * p.y + m[1][2] * p.z + m[1][3]) / w,
                   (m[2][0] * p.x + m[2][1] * p.y + m[2][2] * p.z + m[2][3]) / w);
}

bool Matrix4::operator==(const Matrix4& rhs) const
{
    for (size_t r = 0; r < 4; ++r) {
        for (size_t c = 0; c < 4; ++c) {
            if (m[r][c] != rhs.m[r][c]) {
                return false;
            }
        }
    }
    return true;
}

void Matrix4::extract3x3Matrix(Matrix3& out) const
{
    for (size_t r = 0; r < 3; ++r) {
        for (size_t c = 0; c < 3; ++c) {
            out.m[r][c] = m[r][c];
        }
    }
}

float Matrix4::determinant() const
{
    return Minors(m).determinant();
}

Matrix4 Matrix4::inverse() const
{
    Minors k(m);
    // There is no test for a singular matrix: a determinant of 0 makes this factor infinite, so
    // callers have to rule that out.
    float invDet = 1.0f / k.determinant();
    // The adjugate, already transposed: its first two columns use the minors of rows 2-3, its last
    // two those of rows 0-1.
    Matrix4 inv(
        m[1][1] * k.c5 - m[1][2] * k.c4 + m[1][3] * k.c3,
        -m[0][1] * k.c5 + m[0][2] * k.c4 - m[0][3] * k.c3,
        m[3][1] * k.s5 - m[3][2] * k.s4 + m[3][3] * k.s3,
        -m[2][1] * k.s5 + m[2][2] * k.s4 - m[2][3] * k.s3,

        -m[1][0] * k.c5 + m[1][2] * k.c2 - m[1][3] * k.c1,
        m[0][0] * k.c5 - m[0][2] * k.c2 + m[0][3] * k.c1,
        -m[3][0] * k.s5 + m[3][2] * k.s2 - m[3][3] * k.s1,
        m[2][0] * k.s5 - m[2][2] * k.s2 + m[2][3] * k.s1,

        m[1][0] * k.c4 - m[1][1] * k.c2 + m[1][3] * k.c0,
        -m[0][0] * k.c4 + m[0][1] * k.c2 - m[0][3] * k.c0,
        m[3][0] * k.s4 - m[3][1] * k.s2 + m[3][3] * k.s0,
        -m[2][0] * k.s4 + m[2][1] * k.s2 - m[2][3] * k.s0,

        -m[1][0] * k.c3 + m[1][1] * k.c1 - m[1][2] * k.c0,
        m[0][0] * k.c3 - m[0][1] * k.c1 + m[0][2] * k.c0,
        -m[3][0] * k.s3 + m[3][1] * k.s1 - m[3][2] * k.s0,
        m[2][0] * k.s3 - m[2][1] * k.s1 + m[2][2] * k.s0);
    for (size_t r = 0; r < 4; ++r) {
        for (size_t c = 0; c < 4; ++c) {
            inv.m[r][c] *= invDet;
        }
    }
    return inv;
}

void Matrix4::makeTransform(const Vector3& position, const Vector3& scale, const Matrix3& orientation)
{
    for (size_t r = 0; r < 3; ++r) {
        // Scaling the columns means that a point is scaled first, then rotated, then moved. With
        // scale (2, 1, 1), no rotation and position (5, 0, 0), the point (1, 0, 0) goes to (7, 0,
        // 0).
        m[r][0] = orientation.m[r][0] * scale.x;
        m[r][1] = orientation.m[r][1] * scale.y;
        m[r][2] = orientation.m[r][2] * scale.z;
    }
    m[0][3] = position.x;
    m[1][3] = position.y;
    m[2][3] = position.z;
    m[3][0] = 0.0f;
    m[3][1] = 0.0f;
    m[3][2] = 0.0f;
    m[3][3] = 1.0f;
}

void Matrix4::decomposition(Vector3& position, Vector3& scale, Matrix3& orientation) const
{
    // The last row is not carried into the results, so it has to be (0, 0, 0, 1).
    assert(isAffine());
    Matrix3 m3;
    extract3x3Matrix(m3);
    Vector3 shear;
    // The shear is dropped, so makeTransform rebuilds the matrix only if it had none. A mirrored
    // matrix comes back with negative scale.
    m3.qduDecomposition(orientation, scale, shear);
    position = Vector3(m[0][3], m[1][3], m[2][3]);
}

void Matrix4::lookAt(const Vector3& eye, const Vector3& target, const Vector3& up)
{
    // The view looks along its negative z axis: from eye (0, 0, 5) the target (0, 0, 0) lands at
    // (0, 0, -5). eye and target must differ.
    Vector3 zAxis = (eye - target).normalisedCopy();
    // up need not be perpendicular to the view, but must not be parallel to it, or the cross
    // product vanishes.
    Vector3 xAxis = up.crossProduct(zAxis).normalisedCopy();
    // Already of length 1, being the product of two perpendicular unit vectors.
    Vector3 yAxis = zAxis.crossProduct(xAxis);
    *this = Matrix4(xAxis.x, xAxis.y, xAxis.z, -xAxis.dotProduct(eye),
                    yAxis.x, yAxis.y, yAxis.z, -yAxis.dotProduct(eye),
                    zAxis.x, zAxis.y, zAxis.z, -zAxis.dotProduct(eye),
                    0.0f, 0.0f, 0.0f, 1.0f);
}

} // namespace zrmesh
