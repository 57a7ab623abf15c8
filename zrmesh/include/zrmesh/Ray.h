#pragma once

#include "zrmesh/Vector3.h"

namespace zrmesh {

// Origin and direction; the direction need not be unit length.
class Ray {
public:
    Vector3 origin;
    Vector3 direction;

    constexpr Ray() : origin(), direction(0.0f, 0.0f, 1.0f) {}
    constexpr Ray(const Vector3& o, const Vector3& d) : origin(o), direction(d) {}

    Vector3 getPoint(float t) const { return origin + direction * t; }
};

} // namespace zrmesh
