/*
 * Stateless geometry helpers: clamped inverse trigonometry, ray tests against boxes and triangles,
 * outline and circle tests in the plane, and the splitting of segments and matrices. Tests that
 * return a pair put the hit flag first, and the second value means something only when the flag is
 * true. The circle tests build on one another: the 3D triangle is flattened for the 2D one, which
 * shares circleSegmentFoot with the segment test. The polygon form of intersect applies the
 * three-point form edge by edge.
 */
#include "zrmesh/Math.h"

#include <cassert>
#include <cmath>

namespace zrmesh {

Vector3 Math::calculateFaceNormal(const Vector3& p0, const Vector3& p1, const Vector3& p2)
{
    // Not normalised: the length is twice the triangle's area, and 0 for a degenerate one.
    return (p1 - p0).crossProduct(p2 - p0);
}

float Math::ASin(float value)
{
    // Values at or past the ends are clamped, so 1.0001 gives halfPi and not NaN. A NaN input
    // fails both comparisons and ends as -halfPi.
    if (value > -1.0f && value < 1.0f) {
        return std::asin(value);
    }
    return value >= 1.0f ? halfPi : -halfPi;
}

float Math::ACos(float value)
{
    if (value > -1.0f && value < 1.0f) {
        return std::acos(value);
    }
    return value >= 1.0f ? 0.0f : pi;
}

std::pair<bool, float> Math::intersects(const Ray& ray, const AABB& box)
{
    const Vector3& o = ray.origin;
    const Vector3& d = ray.direction;
    const Vector3& lo = box.min;
    const Vector3& hi = box.max;

    // Only an origin strictly inside gives distance 0; one on the surface goes through the face
    // tests.
    if (o.x > lo.x && o.y > lo.y && o.z > lo.z && o.x < hi.x && o.y < hi.y && o.z < hi.z) {
        return {true, 0.0f};
    }

    bool hit = false;
    float lowest = 0.0f;
    // axis: the face's axis; u, v: the other two, tested inclusively.
    auto tryFace = [&](float face, size_t axis) {
        float t = (face - o[axis]) / d[axis];
        if (t < 0.0f) {
            return;
        }
        Vector3 p = o + d * t;
        size_t u = (axis + 1) % 3;
        size_t v = (axis + 2) % 3;
        if (p[u] >= lo[u] && p[u] <= hi[u] && p[v] >= lo[v] && p[v] <= hi[v] && (!hit || t < lowest)) {
            hit = true;
            lowest = t;
        }
    };
    // Only a face the ray is heading for is tried, at most one per axis, and the sign test on d
    // also keeps tryFace from dividing by 0. For a box from 0 to 1, origin (-1, 0.5, 0.5) and
    // direction (1, 0, 0) give t = (0 + 1) / 1 = 1.
    for (size_t axis = 0; axis < 3; ++axis) {
        if (o[axis] <= lo[axis] && d[axis] > 0.0f) {
            tryFace(lo[axis], axis);
        }
        if (o[axis] >= hi[axis] && d[axis] < 0.0f) {
            tryFace(hi[axis], axis);
        }
    }
    return {hit, lowest};
}

std::pair<bool, float> Math::intersects(const Ray& ray, const Vector3& p0, const Vector3& p1, const Vector3& p2)
{
    Vector3 e1 = p1 - p0;
    Vector3 e2 = p2 - p0;
    Vector3 p = ray.direction.crossProduct(e2);
    float det = e1.dotProduct(p);
    Vector3 t;
    // Möller-Trumbore test, with t flipped along with det so that either side of the triangle can
    // be hit. With det positive, u and v are compared against it without dividing.
    if (det > 0.0f) {
        t = ray.origin - p0;
    } else {
        t = p0 - ray.origin;
        det = -det;
    }
    // Rejects rays nearly parallel to the plane. det also shrinks with the triangle's area and the
    // direction's length, so the limit is not a pure angle.
    if (det < 1e-6f) {
        return {false, 0.0f};
    }
    float u = t.dotProduct(p);
    if (u < 0.0f || u > det) {
        return {false, 0.0f};
    }
    Vector3 q = t.crossProduct(e1);
    float v = ray.direction.dotProduct(q);
    if (v < 0.0f || u + v > det) {
        return {false, 0.0f};
    }
    // Measured in lengths of the direction vector, and negative when the plane lies behind the
    // origin.
    return {true, e2.dotProduct(q) / det};
}

std::pair<bool, float> Math::intersects(const Ray& ray, const Triangle& tri)
{
    return intersects(ray, tri.vertices[0], tri.vertices[1], tri.vertices[2]);
}

bool Math::isPointInPolygon(const Vector2& point, const std::vector<Vector2>& polygon)
{
    int winding = 0;
    // Winding number: an upward edge with the point on its left adds 1, a downward edge with the
    // point on its right takes 1 away. No edge joins the last point to the first, so the outline
    // has to repeat its first point.
    for (size_t i = 1; i < polygon.size(); ++i) {
        const Vector2& a = polygon[i - 1];
        const Vector2& b = polygon[i];
        float isLeft = (b.x - a.x) * (point.y - a.y) - (point.x - a.x) * (b.y - a.y);
        // One end of the edge counts and the other does not, so a vertex level with the point is
        // not counted for both of its edges.
        if (a.y <= point.y) {
            if (point.y < b.y && isLeft > 0.0f) {
                ++winding;
            }
        } else if (b.y <= point.y && isLeft < 0.0f) {
            --winding;
        }
    }
    return winding != 0;
}

namespace {

// Where a point lies against the line at height y (0.001 wide).
enum class Level { Below, On, Above };

Level levelOf(const Vector2& p, float y)
{
    float d = p.y - y;
    if (d < -1e-3f) {
        return Level::Below;
    }
    return d > 1e-3f ? Level::Above : Level::On;
}

} // namespace

bool Math::intersect(const Vector2& /*a*/, const Vector2& /*b*/, const Vector2& previous, const Vector2& current,
                     const Vector2& next, float y, Vector2& out)
{
    Level l0 = levelOf(previous, y);
    Level l1 = levelOf(current, y);
    Level l2 = levelOf(next, y);
    if (l0 == l1 && l1 == l2) {
        return false;
    }
    if (l1 == Level::On) {
        if (l0 != Level::On && l2 != Level::On) {
            // Through the vertex only when the outline really crosses there.
            if (l0 == l2) {
                return false;
            }
            out = current;
            return true;
        }
        // A flat edge reports its start, and only when the outline leaves the line after it, so a
        // longer flat run gives a single point.
        if (l0 == Level::On) {
            out = previous;
            return true;
        }
        return false;
    }
    // A start on the line is skipped here, since it belongs to the edge that ended there. The two
    // ends are now on opposite sides, so the divisor is not 0: (0, 0) to (4, 2) at y = 1 gives x =
    // 2.
    if (l0 != Level::On && l0 != l1) {
        float d0 = previous.y - y;
        out = Vector2(previous.x - d0 * (previous.x - current.x) / (previous.y - current.y), y);
        return true;
    }
    return false;
}

bool Math::intersect(const Vector2& a, const Vector2& b, const std::vector<Vector2>& polygon,
                     const Vector2& boxMin, const Vector2& boxMax, float y, std::vector<Vector2>& out)
{
    if (y < boxMin.y || y > boxMax.y) {
        return false;
    }
    if ((a.x < boxMin.x && b.x < boxMin.x) || (a.x > boxMax.x && b.x > boxMax.x)) {
        return false;
    }
    size_t n = polygon.size();
    for (size_t i = 0; i + 1 < n; ++i) {
        Vector2 crossing;
        if (intersect(a, b, polygon[i], polygon[i + 1], polygon[(i + 2) % n], y, crossing)) {
            out.push_back(crossing);
        }
    }
    // True says only that the line passed the box tests; out is appended to and may have gained
    // nothing.
    return true;
}

bool Math::isPointInCircle(const Vector2& centre, float radius, const Vector2& point)
{
    return centre.squaredDistance(point) <= radius * radius;
}

namespace {

// The segment rule without its end-point tests.
std::pair<bool, Vector2> circleSegmentFoot(const Vector2& c, float r, const Vector2& a, const Vector2& b)
{
    Vector2 e = b - a;
    Vector2 ca = c - a;
    float k = ca.dotProduct(e);
    float len2 = e.squaredLength();
    // k is the projection of c times the segment's length, so 0 < k < len2 puts the foot strictly
    // between the ends and also rules out a zero-length segment. The distance test is multiplied
    // by len2 to avoid a division. With c = (2, 1), r = 1, a = (0, 0), b = (4, 0): k = 8, len2 =
    // 16 and 64 >= (5 - 1) * 16, so touching counts and the foot is (2, 0).
    if (k > 0.0f && len2 > k && k * k >= (ca.squaredLength() - r * r) * len2) {
        Vector2 u = e.normalisedCopy();
        return {true, a + u * ca.dotProduct(u)};
    }
    return {false, Vector2()};
}

float crossZ(const Vector2& from, const Vector2& to, const Vector2& p)
{
    Vector2 e = to - from;
    Vector2 w = p - from;
    return e.x * w.y - e.y * w.x;
}

} // namespace

std::pair<bool, Vector2> Math::intersects(const Vector2& centre, float radius, const Vector2& a, const Vector2& b)
{
    float r2 = radius * radius;
    // The ends come first, a before b, so a segment starting in the circle reports a and not the
    // nearest point.
    if (centre.squaredDistance(a) - r2 <= 0.0f) {
        return {true, a};
    }
    if (centre.squaredDistance(b) - r2 <= 0.0f) {
        return {true, b};
    }
    return circleSegmentFoot(centre, radius, a, b);
}

std::pair<bool, Vector2> Math::intersects(const Vector2& centre, float radius, const Vector2& p0, const Vector2& p1,
                                          const Vector2& p2)
{
    for (const Vector2* p : {&p0, &p1, &p2}) {
        if (isPointInCircle(centre, radius, *p)) {
            return {true, *p};
        }
    }
    // Inside when on the same side of all three edges, whichever the winding.
    float s0 = crossZ(p0, p1, centre);
    float s1 = crossZ(p1, p2, centre);
    float s2 = crossZ(p2, p0, centre);
    if ((s0 >= 0.0f && s1 >= 0.0f && s2 >= 0.0f) || (s0 <= 0.0f && s1 <= 0.0f && s2 <= 0.0f)) {
        return {true, centre};
    }
    // Reached only with the centre outside and no corner in the circle, where an edge can still
    // cut it.
    const Vector2* corners[3] = {&p0, &p1, &p2};
    for (size_t i = 0; i < 3; ++i) {
        auto hit = circleSegmentFoot(centre, radius, *corners[i], *corners[(i + 1) % 3]);
        if (hit.first) {
            return hit;
        }
    }
    return {false, Vector2()};
}

std::pair<bool, Vector3> Math::intersects(const Vector2& centre, float radius, const Vector3& p0, const Vector3& p1,
                                          const Vector3& p2)
{
    auto flat = [](const Vector3& p) { return Vector2(p.x, p.y); };
    auto hit = intersects(centre, radius, flat(p0), flat(p1), flat(p2));
    if (!hit.first) {
        return {false, Vector3()};
    }
    const Vector2& h = hit.second;
    if (std::fabs(p1.z - p0.z) <= 1e-3f && std::fabs(p2.z - p0.z) <= 1e-3f) {
        return {true, Vector3(h.x, h.y, p0.z)};
    }
    const Vector3* high = &p0;
    const Vector3* low = &p0;
    for (const Vector3* p : {&p1, &p2}) {
        if (p->z > high->z) {
            high = p;
        }
        if (p->z < low->z) {
            low = p;
        }
    }
    float run = flat(*high).distance(flat(*low));
    if (run <= 0.0f) {
        // A vertical edge has no slope to follow; seen from above, the top
        // of the wall is what the circle meets.
        return {true, Vector3(h.x, h.y, high->z)};
    }
    // The height rises with the distance from the lowest corner at the slope between lowest and
    // highest: 0 to 10 over a run of 5 gives 4 at distance 2.
    float z = low->z + h.distance(flat(*low)) * (high->z - low->z) / run;
    return {true, Vector3(h.x, h.y, z)};
}

void Math::split(std::vector<Vector2>& out, const Vector2& start, const Vector2& end, float sep)
{
    // A step of 0 would keep the loop below running for good.
    assert(sep > 0.0f);
    out.clear();
    Vector2 dir = end - start;
    float dist = dir.normalise();
    // Each point is computed from k, so rounding does not add up. The start is left out, and the
    // end comes in only when it falls on a step: length 10 with sep 4 gives points at 4 and 8.
    for (long long k = 1; static_cast<float>(k) * sep <= dist; ++k) {
        out.push_back(start + dir * (static_cast<float>(k) * sep));
    }
}

void Math::decomposeMatrix(const Matrix4& mat, Vector3& position, Vector3& scale, Vector3& rotation)
{
    Matrix3 orientation;
    mat.decomposition(position, scale, orientation);
    Vector3 axis;
    float angle = 0.0f;
    orientation.toAngleAxis(axis, angle);
    // Axis times angle in degrees, not Euler angles: a quarter turn about z gives (0, 0, 90).
    rotation = axis * (angle * rad2Deg);
}

} // namespace zrmesh
