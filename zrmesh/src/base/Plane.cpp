/*
 * Holds a plane as a normal and an offset d, where points on it satisfy normal · p + d = 0.
 * redefine keeps the normal at the length it is given. projectVector assumes unit length, so
 * normalise has to come first for any other normal.
 */
#include "zrmesh/Plane.h"

#include <cmath>

namespace zrmesh {

void Plane::redefine(const Vector3& n, const Vector3& point)
{
    normal = n;
    d = -n.dotProduct(point);
}

Plane::Side Plane::getSide(const Vector3& point) const
{
    float dist = getDistance(point);
    if (dist < 0.0f) {
        return NEGATIVE_SIDE;
    }
    return dist > 0.0f ? POSITIVE_SIDE : NO_SIDE;
}

Plane::Side Plane::getSide(const AABB& box) const
{
    return getSide(box.getCenter(), box.getHalfSize());
}

Plane::Side Plane::getSide(const Vector3& centre, const Vector3& halfSize) const
{
    float dist = getDistance(centre);
    // Half the box's extent along the normal: normal (0, 1, 0) with half size (1, 2, 3) gives 2,
    // so a centre at distance exactly 2 is still BOTH_SIDE.
    float reach = std::fabs(normal.x * halfSize.x) + std::fabs(normal.y * halfSize.y) +
                  std::fabs(normal.z * halfSize.z);
    if (dist < -reach) {
        return NEGATIVE_SIDE;
    }
    return dist > reach ? POSITIVE_SIDE : BOTH_SIDE;
}

Vector3 Plane::projectVector(const Vector3& v) const
{
    const Vector3& n = normal;
    return Vector3((1.0f - n.x * n.x) * v.x + (-n.x * n.y) * v.y + (-n.x * n.z) * v.z,
                   (-n.y * n.x) * v.x + (1.0f - n.y * n.y) * v.y + (-n.y * n.z) * v.z,
                   (-n.z * n.x) * v.x + (-n.z * n.y) * v.y + (1.0f - n.z * n.z) * v.z);
}

Vector3 Plane::getPointOnPlane() const
{
    // Two coordinates are set to 1 and the third solved for; the threshold avoids dividing by a
    // tiny component.
    if (std::fabs(normal.x) > 1e-3f) {
        return Vector3(-(normal.y + normal.z + d) / normal.x, 1.0f, 1.0f);
    }
    if (std::fabs(normal.y) > 1e-3f) {
        return Vector3(1.0f, -(normal.x + normal.z + d) / normal.y, 1.0f);
    }
    return Vector3(1.0f, 1.0f, -(normal.x + normal.y + d) / normal.z);
}

float Plane::normalise()
{
    float len = normal.length();
    if (len > 0.0f) {
        normal = Vector3(normal.x / len, normal.y / len, normal.z / len);
        d /= len;
    }
    return len;
}

std::pair<bool, Vector3> Plane::intersectWithLine(const Vector3& p, const Vector3& q) const
{
    Vector3 u = (q - p).normalisedCopy();
    float denom = normal.dotProduct(u);
    // A near-parallel line counts as a miss, even one lying in the plane.
    if (denom > -1e-4f && denom < 1e-4f) {
        return {false, Vector3()};
    }
    float t = -(normal.dotProduct(p) + d) / denom;
    return {true, p + u * t};
}

} // namespace zrmesh
