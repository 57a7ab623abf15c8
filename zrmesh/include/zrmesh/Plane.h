#pragma once

#include <utility>

#include "zrmesh/AABB.h"
#include "zrmesh/Vector3.h"

namespace zrmesh {

// The points p with normal . p + d = 0. The normal is stored as given.
class Plane {
public:
    enum Side {
        NO_SIDE = 0,
        POSITIVE_SIDE = 1,
        NEGATIVE_SIDE = 2,
        BOTH_SIDE = 3
    };

    Vector3 normal;
    float d;

    Plane() : normal(), d(0.0f) {}
    Plane(float a, float b, float c, float dist) : normal(a, b, c), d(dist) {}
    Plane(const Vector3& n, float dist) : normal(n), d(dist) {}
    Plane(const Vector3& n, const Vector3& point) : normal(n), d(-n.dotProduct(point)) {}
    Plane(const Plane& other) = default;
    Plane& operator=(const Plane& other) = default;
    virtual ~Plane() = default;

    void redefine(const Vector3& n, const Vector3& point);

    // A true distance only for a unit normal.
    float getDistance(const Vector3& point) const { return normal.dotProduct(point) + d; }
    Side getSide(const Vector3& point) const;
    Side getSide(const AABB& box) const;
    Side getSide(const Vector3& centre, const Vector3& halfSize) const;

    // (I - n n^T) v: removes the normal component for a unit normal.
    Vector3 projectVector(const Vector3& v) const;
    Vector3 getPointOnPlane() const;
    // Divides normal and d by the normal's length when it is above 0;
    // returns that length.
    float normalise();
    // The crossing of the line through p and q (not only the segment);
    // false when the line runs parallel to the plane.
    std::pair<bool, Vector3> intersectWithLine(const Vector3& p, const Vector3& q) const;
};

} // namespace zrmesh
