/*
 * Plane vector arithmetic, done inline on two coordinates with no other state. The plain operators
 * return a new vector, while the compound ones change the object and return it for chaining.
 * Distances come from a subtraction followed by squaredLength(), and the root is taken only in
 * length().
 */
#pragma once

#include <cassert>
#include <cmath>
#include <cstddef>

namespace zrmesh {

// Two floats, millimetres in the plane (platform footprints, contour points).
class Vector2 {
public:
    float x;
    float y;

    constexpr Vector2() : x(0.0f), y(0.0f) {}
    constexpr Vector2(float fx, float fy) : x(fx), y(fy) {}

    float operator[](size_t i) const
    {
        assert(i < 2);
        return i == 0 ? x : y;
    }
    // Both arms of the conditional are members, so the returned reference lets v[0] = 5 write
    // straight into x.
    float& operator[](size_t i)
    {
        assert(i < 2);
        return i == 0 ? x : y;
    }

    // Compares exactly, with no tolerance: a NaN coordinate makes a vector unequal even to itself,
    // while 0 and -0 count as equal.
    bool operator==(const Vector2& v) const { return x == v.x && y == v.y; }
    bool operator!=(const Vector2& v) const { return !(*this == v); }

    Vector2 operator+(const Vector2& v) const { return Vector2(x + v.x, y + v.y); }
    Vector2 operator-(const Vector2& v) const { return Vector2(x - v.x, y - v.y); }
    Vector2 operator-() const { return Vector2(-x, -y); }
    Vector2 operator*(float scalar) const { return Vector2(x * scalar, y * scalar); }
    Vector2 operator/(float scalar) const
    {
        // The divisor must not be zero; this is checked only in builds without NDEBUG.
        assert(scalar != 0.0f);
        float inv = 1.0f / scalar;
        return Vector2(x * inv, y * inv);
    }

    Vector2& operator+=(const Vector2& v)
    {
        x += v.x;
        y += v.y;
        return *this;
    }
    Vector2& operator-=(const Vector2& v)
    {
        x -= v.x;
        y -= v.y;
        return *this;
    }
    Vector2& operator*=(float scalar)
    {
        x *= scalar;
        y *= scalar;
        return *this;
    }
    // The scalar is a copy, so v /= v.x divides both coordinates by the old x.
    Vector2& operator/=(float scalar)
    {
        assert(scalar != 0.0f);
        float inv = 1.0f / scalar;
        x *= inv;
        y *= inv;
        return *this;
    }

    float dotProduct(const Vector2& v) const { return x * v.x + y * v.y; }
    float squaredLength() const { return x * x + y * y; }
    float length() const { return std::sqrt(squaredLength()); }
    float squaredDistance(const Vector2& v) const { return (*this - v).squaredLength(); }
    float distance(const Vector2& v) const { return (*this - v).length(); }

    // Scales to unit length only when the length is above 0, so a zero
    // vector stays zero. Returns the length before normalising.
    float normalise()
    {
        float len = length();
        // For (3, 4) len is 5 and inv 0.2, which leaves about (0.6, 0.8) and returns 5. A NaN
        // length fails this test too.
        if (len > 0.0f) {
            float inv = 1.0f / len;
            x *= inv;
            y *= inv;
        }
        return len;
    }
    Vector2 normalisedCopy() const
    {
        Vector2 v(*this);
        v.normalise();
        return v;
    }

    static const Vector2 zero;
    static const Vector2 unitX;
    static const Vector2 unitY;
    static const Vector2 negativeUnitX;
    static const Vector2 negativeUnitY;
    static const Vector2 unitScale;
};

inline Vector2 operator*(float scalar, const Vector2& v) { return v * scalar; }

// Defined after the class because a constexpr object needs its complete type; inline lets several
// source files include the header without duplicate definitions.
inline constexpr Vector2 Vector2::zero{0.0f, 0.0f};
inline constexpr Vector2 Vector2::unitX{1.0f, 0.0f};
inline constexpr Vector2 Vector2::unitY{0.0f, 1.0f};
inline constexpr Vector2 Vector2::negativeUnitX{-1.0f, 0.0f};
inline constexpr Vector2 Vector2::negativeUnitY{0.0f, -1.0f};
inline constexpr Vector2 Vector2::unitScale{1.0f, 1.0f};

} // namespace zrmesh
