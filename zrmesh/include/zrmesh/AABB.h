#pragma once

#include <cfloat>

#include "zrmesh/Vector3.h"

namespace zrmesh {

// Axis-aligned box. AABB::invalid (minimum at +FLT_MAX, maximum at -FLT_MAX)
// is the empty box that any merge replaces, so boxes are grown from it.
class AABB {
public:
    Vector3 min;
    Vector3 max;

    // The zero box, not the invalid one.
    constexpr AABB() : min(), max() {}
    constexpr AABB(const Vector3& minimum, const Vector3& maximum) : min(minimum), max(maximum) {}

    // Valid unless inverted on all three axes.
    bool isValid() const { return max.x >= min.x || max.y >= min.y || max.z >= min.z; }

    Vector3 getCenter() const;
    Vector3 getSize() const;
    Vector3 getHalfSize() const;

    void merge(const AABB& other);
    // Grows the box to hold the point.
    void merge(const Vector3& point);
    // Touching boxes intersect.
    bool intersect(const AABB& other) const;
    // True when this box lies within the other.
    bool overlap(const AABB& other) const;
    void translate(const Vector3& v);

    static const AABB zero;
    static const AABB invalid;
};

inline constexpr AABB AABB::zero{Vector3(0.0f, 0.0f, 0.0f), Vector3(0.0f, 0.0f, 0.0f)};
inline constexpr AABB AABB::invalid{Vector3(FLT_MAX, FLT_MAX, FLT_MAX), Vector3(-FLT_MAX, -FLT_MAX, -FLT_MAX)};

} // namespace zrmesh
