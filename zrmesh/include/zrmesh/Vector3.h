/*
 * Vector arithmetic in space, done inline on three coordinates with no other state. The binary
 * operators and products build new values, whereas the compound operators and normalise()
 * overwrite the object. Length, distance and normalising all go back to squaredLength(), so they
 * share its rounding and range.
 */
#pragma once

#include <cassert>
#include <cmath>
#include <cstddef>

namespace zrmesh {

// Three floats: a point in millimetres or a direction.
class Vector3 {
public:
    float x;
    float y;
    float z;

    constexpr Vector3() : x(0.0f), y(0.0f), z(0.0f) {}
    constexpr Vector3(float fx, float fy, float fz) : x(fx), y(fy), z(fz) {}

    float operator[](size_t i) const
    {
        assert(i < 3);
        // Any index other than 0 or 1 ends at z, so the assert is what catches an index past 2,
        // and only in builds without NDEBUG.
        return i == 0 ? x : (i == 1 ? y : z);
    }
    float& operator[](size_t i)
    {
        assert(i < 3);
        return i == 0 ? x : (i == 1 ? y : z);
    }

    // Exact comparison: two points that differ by one rounding step are unequal, and a NaN
    // coordinate equals nothing.
    bool operator==(const Vector3& v) const { return x == v.x && y == v.y && z == v.z; }
    bool operator!=(const Vector3& v) const { return !(*this == v); }

    Vector3 operator+(const Vector3& v) const { return Vector3(x + v.x, y + v.y, z + v.z); }
    Vector3 operator-(const Vector3& v) const { return Vector3(x - v.x, y - v.y, z - v.z); }
    Vector3 operator-() const { return Vector3(-x, -y, -z); }
    Vector3 operator*(float scalar) const { return Vector3(x * scalar, y * scalar, z * scalar); }
    Vector3 operator/(float scalar) const
    {
        assert(scalar != 0.0f);
        // One division and three multiplications replace three divisions; the last bit can differ
        // from dividing x, y and z directly.
        float inv = 1.0f / scalar;
        return Vector3(x * inv, y * inv, z * inv);
    }

    Vector3& operator+=(const Vector3& v)
    {
        x += v.x;
        y += v.y;
        z += v.z;
        return *this;
    }
    Vector3& operator-=(const Vector3& v)
    {
        x -= v.x;
        y -= v.y;
        z -= v.z;
        return *this;
    }
    // Taking the scalar by value keeps v *= v.x right, since x changes before y and z are scaled.
    Vector3& operator*=(float scalar)
    {
        x *= scalar;
        y *= scalar;
        z *= scalar;
        return *this;
    }
    Vector3& operator/=(float scalar)
    {
        assert(scalar != 0.0f);
        float inv = 1.0f / scalar;
        x *= inv;
        y *= inv;
        z *= inv;
        return *this;
    }

    float dotProduct(const Vector3& v) const { return x * v.x + y * v.y + z * v.z; }
    // The result is perpendicular to both operands by the right-hand rule: unitX with unitY gives
    // (0, 0, 1), and swapping them gives (0, 0, -1). Its length is twice the area of the triangle
    // the two vectors span, so parallel operands give zero.
    Vector3 crossProduct(const Vector3& v) const
    {
        return Vector3(y * v.z - z * v.y, z * v.x - x * v.z, x * v.y - y * v.x);
    }
    float squaredLength() const { return x * x + y * y + z * z; }
    float length() const { return std::sqrt(squaredLength()); }
    // Enough for comparing distances without a root: (0, 0, 0) and (1, 2, 2) give 9, where
    // distance() gives 3.
    float squaredDistance(const Vector3& v) const { return (*this - v).squaredLength(); }
    float distance(const Vector3& v) const { return (*this - v).length(); }

    // Scales to unit length only when the length is above 0, so a zero
    // vector stays zero. Returns the length before normalising.
    float normalise()
    {
        float len = length();
        // The test keeps a zero length from being divided by. For (0, 3, 4) inv is 0.2, leaving
        // about (0, 0.6, 0.8) and returning 5.
        if (len > 0.0f) {
            float inv = 1.0f / len;
            x *= inv;
            y *= inv;
            z *= inv;
        }
        return len;
    }
    Vector3 normalisedCopy() const
    {
        Vector3 v(*this);
        v.normalise();
        return v;
    }

    static const Vector3 zero;
    static const Vector3 unitX;
    static const Vector3 unitY;
    static const Vector3 unitZ;
    static const Vector3 negativeUnitX;
    static const Vector3 negativeUnitY;
    static const Vector3 negativeUnitZ;
    static const Vector3 unitScale;
};

inline Vector3 operator*(float scalar, const Vector3& v) { return v * scalar; }

// These complete the declarations in the class, where Vector3 is still an incomplete type and
// cannot be given a constexpr value.
inline constexpr Vector3 Vector3::zero{0.0f, 0.0f, 0.0f};
inline constexpr Vector3 Vector3::unitX{1.0f, 0.0f, 0.0f};
inline constexpr Vector3 Vector3::unitY{0.0f, 1.0f, 0.0f};
inline constexpr Vector3 Vector3::unitZ{0.0f, 0.0f, 1.0f};
inline constexpr Vector3 Vector3::negativeUnitX{-1.0f, 0.0f, 0.0f};
inline constexpr Vector3 Vector3::negativeUnitY{0.0f, -1.0f, 0.0f};
inline constexpr Vector3 Vector3::negativeUnitZ{0.0f, 0.0f, -1.0f};
inline constexpr Vector3 Vector3::unitScale{1.0f, 1.0f, 1.0f};

} // namespace zrmesh
