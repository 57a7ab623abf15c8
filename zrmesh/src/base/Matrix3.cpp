/*
 * Arithmetic and rotation code for 3x3 matrices stored as m[row][column], where matrix * vector
 * treats the vector as a column. Products and sums return new matrices, while orthonormalize and
 * the from... builders overwrite the object. qduDecomposition relies on orthonormalize for its
 * rotation part. fromAngleAxis and makeupMatrix both end in setAxisRotation, and the angle readers
 * use the clamped functions of Math so that rounding cannot produce NaN.
 */
#include "zrmesh/Matrix3.h"

#include <cmath>

#include "zrmesh/Math.h"

namespace zrmesh {

namespace {

// Component-wise division without the zero-divisor assertion: a zero length
// gives non-finite entries, as the float maths of a singular input should.
Vector3 divided(const Vector3& v, float len)
{
    return Vector3(v.x / len, v.y / len, v.z / len);
}

} // namespace

Matrix3 Matrix3::operator*(const Matrix3& rhs) const
{
    Matrix3 prod;
    for (size_t r = 0; r < 3; ++r) {
        for (size_t c = 0; c < 3; ++c) {
            prod.m[r][c] = m[r][0] * rhs.m[0][c] + m[r][1] * rhs.m[1][c] + m[r][2] * rhs.m[2][c];
        }
    }
    return prod;
}

Vector3 Matrix3::operator*(const Vector3& v) const
{
    return Vector3(m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z,
                   m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z,
                   m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z);
}

Vector3 operator*(const Vector3& v, const Matrix3& mat)
{
    // The vector is taken as a row, which equals transpose() * v; for a rotation this turns the
    // other way.
    return Vector3(v.x * mat.m[0][0] + v.y * mat.m[1][0] + v.z * mat.m[2][0],
                   v.x * mat.m[0][1] + v.y * mat.m[1][1] + v.z * mat.m[2][1],
                   v.x * mat.m[0][2] + v.y * mat.m[1][2] + v.z * mat.m[2][2]);
}

Matrix3 Matrix3::operator+(const Matrix3& rhs) const
{
    Matrix3 sum;
    for (size_t r = 0; r < 3; ++r) {
        for (size_t c = 0; c < 3; ++c) {
            sum.m[r][c] = m[r][c] + rhs.m[r][c];
        }
    }
    return sum;
}

Matrix3 Matrix3::operator-(const Matrix3& rhs) const
{
    return *this + (-rhs);
}

Matrix3 Matrix3::operator-() const
{
    return *this * -1.0f;
}

Matrix3 Matrix3::operator*(float scalar) const
{
    Matrix3 prod;
    for (size_t r = 0; r < 3; ++r) {
        for (size_t c = 0; c < 3; ++c) {
            prod.m[r][c] = m[r][c] * scalar;
        }
    }
    return prod;
}

Matrix3 operator*(float scalar, const Matrix3& mat)
{
    return mat * scalar;
}

bool Matrix3::operator==(const Matrix3& rhs) const
{
    for (size_t r = 0; r < 3; ++r) {
        for (size_t c = 0; c < 3; ++c) {
            if (m[r][c] != rhs.m[r][c]) {
                return false;
            }
        }
    }
    return true;
}

Vector3 Matrix3::getColumn(size_t col) const
{
    assert(col < 3);
    return Vector3(m[0][col], m[1][col], m[2][col]);
}

void Matrix3::setColumn(size_t col, const Vector3& v)
{
    assert(col < 3);
    m[0][col] = v.x;
    m[1][col] = v.y;
    m[2][col] = v.z;
}

void Matrix3::fromAxes(const Vector3& xAxis, const Vector3& yAxis, const Vector3& zAxis)
{
    setColumn(0, xAxis);
    setColumn(1, yAxis);
    setColumn(2, zAxis);
}

Matrix3 Matrix3::transpose() const
{
    // The constructor takes its entries row by row, so handing it the columns in turn swaps the
    // two.
    return Matrix3(m[0][0], m[1][0], m[2][0], m[0][1], m[1][1], m[2][1], m[0][2], m[1][2], m[2][2]);
}

float Matrix3::determinant() const
{
    float cof00 = m[1][1] * m[2][2] - m[1][2] * m[2][1];
    float cof10 = m[1][2] * m[2][0] - m[1][0] * m[2][2];
    float cof20 = m[1][0] * m[2][1] - m[1][1] * m[2][0];
    return m[0][0] * cof00 + m[0][1] * cof10 + m[0][2] * cof20;
}

bool Matrix3::inverse(Matrix3& out, float tolerance) const
{
    // out first receives the adjugate. It must be a different matrix from this one, because
    // entries are still read after the first ones are written.
    out.m[0][0] = m[1][1] * m[2][2] - m[1][2] * m[2][1];
    out.m[0][1] = m[0][2] * m[2][1] - m[0][1] * m[2][2];
    out.m[0][2] = m[0][1] * m[1][2] - m[0][2] * m[1][1];
    out.m[1][0] = m[1][2] * m[2][0] - m[1][0] * m[2][2];
    out.m[1][1] = m[0][0] * m[2][2] - m[0][2] * m[2][0];
    out.m[1][2] = m[0][2] * m[1][0] - m[0][0] * m[1][2];
    out.m[2][0] = m[1][0] * m[2][1] - m[1][1] * m[2][0];
    out.m[2][1] = m[0][1] * m[2][0] - m[0][0] * m[2][1];
    out.m[2][2] = m[0][0] * m[1][1] - m[0][1] * m[1][0];

    // The first column of the adjugate holds the cofactors of row 0, so the determinant costs only
    // three more products.
    float det = m[0][0] * out.m[0][0] + m[0][1] * out.m[1][0] + m[0][2] * out.m[2][0];
    // On false, out keeps the undivided adjugate.
    if (std::fabs(det) <= tolerance) {
        return false;
    }
    float invDet = 1.0f / det;
    for (size_t r = 0; r < 3; ++r) {
        for (size_t c = 0; c < 3; ++c) {
            out.m[r][c] *= invDet;
        }
    }
    return true;
}

Matrix3 Matrix3::inverse(float tolerance) const
{
    Matrix3 out = Matrix3::zero;
    inverse(out, tolerance);
    return out;
}

void Matrix3::orthonormalize()
{
    Vector3 c0 = getColumn(0);
    Vector3 c1 = getColumn(1);
    Vector3 c2 = getColumn(2);

    // Column 0 keeps its direction and the later ones are bent to fit it, so the order of the
    // columns matters. Dependent columns leave a zero or near-zero length here, and the result is
    // then not usable as a rotation.
    Vector3 q0 = divided(c0, c0.length());
    Vector3 q1 = c1 - q0 * q0.dotProduct(c1);
    q1 = divided(q1, q1.length());
    // Both projections are taken with the unchanged c2 (classical form).
    Vector3 q2 = c2 - q0 * q0.dotProduct(c2) - q1 * q1.dotProduct(c2);
    q2 = divided(q2, q2.length());

    fromAxes(q0, q1, q2);
}

void Matrix3::qduDecomposition(Matrix3& q, Vector3& d, Vector3& u) const
{
    // Splits the matrix into q * diag(d) * U, where U has ones on its diagonal and u = (U01, U02,
    // U12) above it.
    q = *this;
    q.orthonormalize();
    if (q.determinant() < 0.0f) {
        // Negating three columns flips the sign of the determinant, so q becomes a proper rotation
        // and the mirroring moves into d. For diag(-1, 1, 1), q becomes diag(1, -1, -1) and d is
        // (-1, -1, -1).
        q = -q;
    }

    Vector3 q0 = q.getColumn(0);
    Vector3 q1 = q.getColumn(1);
    Vector3 q2 = q.getColumn(2);
    Vector3 c0 = getColumn(0);
    Vector3 c1 = getColumn(1);
    Vector3 c2 = getColumn(2);

    // q transposed times this matrix is upper triangular, so only these six entries are needed.
    float r00 = q0.dotProduct(c0);
    float r01 = q0.dotProduct(c1);
    float r02 = q0.dotProduct(c2);
    float r11 = q1.dotProduct(c1);
    float r12 = q1.dotProduct(c2);
    float r22 = q2.dotProduct(c2);

    d = Vector3(r00, r11, r22);
    // Dividing each row by its diagonal entry separates shear from scale; r00 and r11 must not be
    // 0.
    u = Vector3(r01 / r00, r02 / r00, r12 / r11);
}

void Matrix3::toAngleAxis(Vector3& axis, float& angle) const
{
    // Clamped arc cosine: rounding can push the trace of a rotation a little
    // past 3 or -1, where the plain acos gives NaN.
    float trace = m[0][0] + m[1][1] + m[2][2];
    // The trace of a rotation is 1 + 2 cos(angle): a quarter turn has trace 1, which gives
    // acos(0).
    angle = Math::ACos((trace - 1.0f) * 0.5f);

    if (angle <= 0.0f) {
        // Without a turn no axis is defined, so x stands in to give callers a unit vector.
        axis = Vector3(1.0f, 0.0f, 0.0f);
        return;
    }
    if (angle < Math::pi) {
        // These differences equal 2 sin(angle) times the axis. They vanish at a half-turn, which
        // is why that case is handled apart.
        axis = Vector3(m[2][1] - m[1][2], m[0][2] - m[2][0], m[1][0] - m[0][1]);
        axis.normalise();
        return;
    }

    // Half-turn: take the axis from the largest diagonal entry.
    if (m[0][0] >= m[1][1] && m[0][0] >= m[2][2]) {
        // At a half-turn the sum under the root is 4x², so this is the size of x. Starting from
        // the largest component keeps the divisor 2x well away from 0.
        float x = 0.5f * std::sqrt(m[0][0] - m[1][1] - m[2][2] + 1.0f);
        axis = Vector3(x, m[0][1] / (2.0f * x), m[0][2] / (2.0f * x));
    } else if (m[1][1] >= m[2][2]) {
        float y = 0.5f * std::sqrt(m[1][1] - m[0][0] - m[2][2] + 1.0f);
        axis = Vector3(m[0][1] / (2.0f * y), y, m[1][2] / (2.0f * y));
    } else {
        float z = 0.5f * std::sqrt(m[2][2] - m[0][0] - m[1][1] + 1.0f);
        axis = Vector3(m[0][2] / (2.0f * z), m[1][2] / (2.0f * z), z);
    }
}

namespace {

// The rotation by cosine c and sine s about the axis (x, y, z).
void setAxisRotation(float (&m)[3][3], const Vector3& axis, float c, float s)
{
    // Rodrigues' formula; the axis must have length 1, or the result also scales.
    float t = 1.0f - c;
    float x = axis.x;
    float y = axis.y;
    float z = axis.z;
    m[0][0] = t * x * x + c;
    m[0][1] = t * x * y - s * z;
    m[0][2] = s * y + t * x * z;
    m[1][0] = s * z + t * x * y;
    m[1][1] = t * y * y + c;
    m[1][2] = t * y * z - s * x;
    m[2][0] = t * x * z - s * y;
    m[2][1] = s * x + t * y * z;
    m[2][2] = t * z * z + c;
}

} // namespace

void Matrix3::fromAngleAxis(const Vector3& axis, float angle)
{
    setAxisRotation(m, axis, std::cos(angle), std::sin(angle));
}

void Matrix3::fromEulerAnglesXYZ(float first, float second, float third)
{
    // Angles are in radians. In rx * ry * rz a column vector meets the third turn first and the
    // first turn last.
    float c = std::cos(first);
    float s = std::sin(first);
    Matrix3 rx(1.0f, 0.0f, 0.0f, 0.0f, c, -s, 0.0f, s, c);
    c = std::cos(second);
    s = std::sin(second);
    Matrix3 ry(c, 0.0f, s, 0.0f, 1.0f, 0.0f, -s, 0.0f, c);
    c = std::cos(third);
    s = std::sin(third);
    Matrix3 rz(c, -s, 0.0f, s, c, 0.0f, 0.0f, 0.0f, 1.0f);
    *this = rx * (ry * rz);
}

bool Matrix3::toEulerAnglesXYZ(float& first, float& second, float& third) const
{
    // Clamped for the same reason as in toAngleAxis.
    second = Math::ASin(m[0][2]);
    if (second < Math::halfPi) {
        if (second > -Math::halfPi) {
            first = std::atan2(-m[1][2], m[2][2]);
            third = std::atan2(-m[0][1], m[0][0]);
            return true;
        }
        // With second at minus a quarter turn, the other two angles turn about the same line and
        // only first - third can be read. third is set to 0 and false says that the split was a
        // choice.
        first = -std::atan2(m[1][0], m[1][1]);
        third = 0.0f;
        return false;
    }
    // At plus a quarter turn it is the sum first + third that can be read, again given wholly to
    // first.
    first = std::atan2(m[1][0], m[1][1]);
    third = 0.0f;
    return false;
}

bool Matrix3::hasScale() const
{
    for (size_t col = 0; col < 3; ++col) {
        // Squared lengths save the root; the tolerance allows a length error of about 0.0005. Only
        // lengths are looked at, so shear goes unnoticed.
        float len2 = getColumn(col).squaredLength();
        if (std::fabs(len2 - 1.0f) > 1e-3f) {
            return true;
        }
    }
    return false;
}

void Matrix3::makeupMatrix(const Vector3& from, const Vector3& to)
{
    Vector3 axis = from.crossProduct(to);
    float s = 0.0f;
    // Compares the squared sine, so unit vectors less than about 0.001 radians from parallel or
    // opposite land here. s stays 0 and c decides: near 1 gives the identity, near -1 a half-turn
    // about the chosen axis.
    if (std::fabs(axis.squaredLength()) <= 1e-6f) {
        // Parallel or opposite: turn about an axis perpendicular to from.
        if (std::fabs(from.x) <= 1e-6f) {
            axis = Vector3(0.0f, -from.z, from.y);
        } else if (std::fabs(from.y) <= 1e-6f) {
            axis = Vector3(-from.z, 0.0f, from.x);
        } else {
            // With no component near 0 the cross product is no axis at all
            // (it gave -I, a reflection); this one is perpendicular too.
            axis = Vector3(from.y, -from.x, 0.0f);
        }
        axis.normalise();
    } else {
        // The cross product's length is the sine of the angle only when from and to both have
        // length 1.
        s = axis.length();
        axis = divided(axis, s);
    }
    float c = from.normalisedCopy().dotProduct(to.normalisedCopy());
    setAxisRotation(m, axis, c, s);
}

} // namespace zrmesh
