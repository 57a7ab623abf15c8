#pragma once

#include <cfloat>

#include "zrmesh/Vector2.h"

namespace zrmesh {

// Axis-aligned rectangle in the plane; Rect::invalid is the empty one.
class Rect {
public:
    Vector2 min;
    Vector2 max;

    constexpr Rect() : min(), max() {}
    constexpr Rect(const Vector2& minimum, const Vector2& maximum) : min(minimum), max(maximum) {}

    // No validity test: these are plain arithmetic on the corners.
    Vector2 getCenter() const { return (min + max) * 0.5f; }
    Vector2 getSize() const { return max - min; }
    Vector2 getHalfSize() const { return getSize() * 0.5f; }

    void merge(const Rect& other);
    // True when this rectangle lies within the other.
    bool overlap(const Rect& other) const;
    void translate(const Vector2& v);
    void extend(float e);
    void extend(const Vector2& v);

    static const Rect zero;
    static const Rect invalid;
};

inline constexpr Rect Rect::zero{Vector2(0.0f, 0.0f), Vector2(0.0f, 0.0f)};
inline constexpr Rect Rect::invalid{Vector2(FLT_MAX, FLT_MAX), Vector2(-FLT_MAX, -FLT_MAX)};

} // namespace zrmesh
