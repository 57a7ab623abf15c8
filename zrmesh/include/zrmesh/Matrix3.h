#pragma once

#include <cassert>
#include <cstddef>

#include "zrmesh/Vector3.h"

namespace zrmesh {

// 3x3 floats stored row by row (m[r][c]), applied to column vectors.
// Angles are radians.
class Matrix3 {
public:
    float m[3][3];

    // The identity.
    constexpr Matrix3() : m{{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}} {}
    constexpr Matrix3(float m00, float m01, float m02,
                      float m10, float m11, float m12,
                      float m20, float m21, float m22)
        : m{{m00, m01, m02}, {m10, m11, m12}, {m20, m21, m22}}
    {
    }

    float* operator[](size_t row) { return m[row]; }
    const float* operator[](size_t row) const { return m[row]; }

    Matrix3 operator*(const Matrix3& rhs) const;
    // M * v, v a column vector.
    Vector3 operator*(const Vector3& v) const;
    Matrix3 operator+(const Matrix3& rhs) const;
    Matrix3 operator-(const Matrix3& rhs) const;
    Matrix3 operator-() const;
    Matrix3 operator*(float scalar) const;
    bool operator==(const Matrix3& rhs) const;
    bool operator!=(const Matrix3& rhs) const { return !(*this == rhs); }

    Vector3 getColumn(size_t col) const;
    void setColumn(size_t col, const Vector3& v);
    // The three vectors become columns 0, 1 and 2.
    void fromAxes(const Vector3& xAxis, const Vector3& yAxis, const Vector3& zAxis);

    Matrix3 transpose() const;
    float determinant() const;
    // Writes the adjugate into out; scales it by 1/det and returns true
    // unless |det| <= tolerance, when out keeps the unscaled adjugate.
    bool inverse(Matrix3& out, float tolerance = 1e-3f) const;
    Matrix3 inverse(float tolerance = 1e-3f) const;

    // Classical Gram-Schmidt on the columns; lengths are not tested for zero.
    void orthonormalize();
    // M = Q * D * U: Q orthogonal (det > 0), D diagonal, U upper unit-triangular
    // given as (u01, u02, u12).
    void qduDecomposition(Matrix3& q, Vector3& d, Vector3& u) const;

    void toAngleAxis(Vector3& axis, float& angle) const;
    // The axis is used as given: callers pass unit axes.
    void fromAngleAxis(const Vector3& axis, float angle);
    // M = Rx(first) * Ry(second) * Rz(third).
    void fromEulerAnglesXYZ(float first, float second, float third);
    // False (and third = 0) when the second angle is at +-pi/2.
    bool toEulerAnglesXYZ(float& first, float& second, float& third) const;

    bool hasScale() const;
    // The rotation turning the direction of from onto that of to.
    void makeupMatrix(const Vector3& from, const Vector3& to);

    static const Matrix3 zero;
    static const Matrix3 identity;
};

// v^T * M: component c is the dot product of v with column c.
Vector3 operator*(const Vector3& v, const Matrix3& mat);
Matrix3 operator*(float scalar, const Matrix3& mat);

inline constexpr Matrix3 Matrix3::zero{0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
inline constexpr Matrix3 Matrix3::identity{1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};

} // namespace zrmesh
