/*
 * Measures, tests, grows and moves an axis-aligned box held as two corners; for an invalid box,
 * centre and size are a default Vector3.
 */
#include "zrmesh/AABB.h"

#include <algorithm>

namespace zrmesh {

Vector3 AABB::getCenter() const
{
    if (!isValid()) {
        return Vector3();
    }
    return (min + max) * 0.5f;
}

Vector3 AABB::getSize() const
{
    if (!isValid()) {
        return Vector3();
    }
    return max - min;
}

Vector3 AABB::getHalfSize() const
{
    return getSize() * 0.5f;
}

void AABB::merge(const AABB& other)
{
    max = Vector3(std::max(max.x, other.max.x), std::max(max.y, other.max.y), std::max(max.z, other.max.z));
    min = Vector3(std::min(min.x, other.min.x), std::min(min.y, other.min.y), std::min(min.z, other.min.z));
}

void AABB::merge(const Vector3& point)
{
    merge(AABB(point, point));
}

// Boxes that only touch count as intersecting, since the comparisons are strict.
bool AABB::intersect(const AABB& other) const
{
    return !(other.min.x > max.x || other.min.y > max.y || other.min.z > max.z ||
             min.x > other.max.x || min.y > other.max.y || min.z > other.max.z);
}

// True only when this box lies wholly inside other, shared faces allowed; swapping the two boxes
// can change the answer.
bool AABB::overlap(const AABB& other) const
{
    return other.min.x <= min.x && other.min.y <= min.y && other.min.z <= min.z &&
           max.x <= other.max.x && max.y <= other.max.y && max.z <= other.max.z;
}

void AABB::translate(const Vector3& v)
{
    min += v;
    max += v;
}

} // namespace zrmesh
