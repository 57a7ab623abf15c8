#pragma once

#include <cstddef>

#include "zrmesh/Matrix3.h"
#include "zrmesh/Vector3.h"

namespace zrmesh {

// 4x4 floats stored row by row (m[r][c]), applied to column vectors.
// A point p is transformed as (p, 1) followed by the perspective divide.
// An affine matrix has its translation in the last column and (0, 0, 0, 1)
// as its last row.
class Matrix4 {
public:
    float m[4][4];

    // The identity.
    constexpr Matrix4()
        : m{{1.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 1.0f}}
    {
    }
    constexpr Matrix4(float m00, float m01, float m02, float m03,
                      float m10, float m11, float m12, float m13,
                      float m20, float m21, float m22, float m23,
                      float m30, float m31, float m32, float m33)
        : m{{m00, m01, m02, m03}, {m10, m11, m12, m13}, {m20, m21, m22, m23}, {m30, m31, m32, m33}}
    {
    }
    // The 3x3 block in the upper left of an identity matrix.
    explicit constexpr Matrix4(const Matrix3& m3)
        : m{{m3.m[0][0], m3.m[0][1], m3.m[0][2], 0.0f},
            {m3.m[1][0], m3.m[1][1], m3.m[1][2], 0.0f},
            {m3.m[2][0], m3.m[2][1], m3.m[2][2], 0.0f},
            {0.0f, 0.0f, 0.0f, 1.0f}}
    {
    }

    float* operator[](size_t row) { return m[row]; }
    const float* operator[](size_t row) const { return m[row]; }
    // The sixteen entries in stored order.
    float* ptr() { return &m[0][0]; }
    const float* ptr() const { return &m[0][0]; }

    Matrix4 operator*(const Matrix4& rhs) const;
    // Point transformation with the perspective divide.
    Vector3 operator*(const Vector3& p) const;
    bool operator==(const Matrix4& rhs) const;
    bool operator!=(const Matrix4& rhs) const { return !(*this == rhs); }

    bool isAffine() const
    {
        return m[3][0] == 0.0f && m[3][1] == 0.0f && m[3][2] == 0.0f && m[3][3] == 1.0f;
    }
    void extract3x3Matrix(Matrix3& out) const;

    float determinant() const;
    // Adjugate divided by the determinant; a singular matrix gives
    // non-finite entries.
    Matrix4 inverse() const;

    // m[r][c] = orientation[r][c] * scale[c], translation = position.
    void makeTransform(const Vector3& position, const Vector3& scale, const Matrix3& orientation);
    // Requires an affine matrix; the shear of the QDU decomposition is dropped.
    void decomposition(Vector3& position, Vector3& scale, Matrix3& orientation) const;
    // Overwrites the matrix with the view matrix of a camera at eye.
    void lookAt(const Vector3& eye, const Vector3& target, const Vector3& up);

    static const Matrix4 zero;
    static const Matrix4 zeroAffine;
    static const Matrix4 identity;
    static const Matrix4 clipSpace2dToImageSpace;
};

inline constexpr Matrix4 Matrix4::zero{0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                       0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
inline constexpr Matrix4 Matrix4::zeroAffine{0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                             0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};
inline constexpr Matrix4 Matrix4::identity{1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f,
                                           0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};
inline constexpr Matrix4 Matrix4::clipSpace2dToImageSpace{0.5f, 0.0f, 0.0f, 0.5f, 0.0f, -0.5f, 0.0f, 0.5f,
                                                          0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};

} // namespace zrmesh
