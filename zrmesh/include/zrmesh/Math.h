#pragma once

#include <utility>
#include <vector>

#include "zrmesh/AABB.h"
#include "zrmesh/Matrix4.h"
#include "zrmesh/Ray.h"
#include "zrmesh/Triangle.h"
#include "zrmesh/Vector2.h"
#include "zrmesh/Vector3.h"

namespace zrmesh {

// Constants and geometric tests. The (bool, value) results carry a hit flag;
// the value is meaningful only with a hit.
class Math {
public:
    static constexpr float pi = 3.14159265358979323846f;
    static constexpr float twoPi = static_cast<float>(2.0 * 3.14159265358979323846);
    static constexpr float halfPi = static_cast<float>(0.5 * 3.14159265358979323846);
    // Divided in single precision: 0.017453292 and 57.2957764.
    static constexpr float deg2Rad = pi / 180.0f;
    static constexpr float rad2Deg = 180.0f / pi;

    // (p1 - p0) x (p2 - p0), not normalised.
    static Vector3 calculateFaceNormal(const Vector3& p0, const Vector3& p1, const Vector3& p2);

    // Clamped: never NaN for arguments slightly beyond +-1.
    static float ASin(float value);
    static float ACos(float value);

    // Ray against box; the float is the ray parameter of the nearest hit
    // (0 when the origin lies inside).
    static std::pair<bool, float> intersects(const Ray& ray, const AABB& box);
    // Two-sided ray/triangle test; hits behind the origin have t < 0.
    static std::pair<bool, float> intersects(const Ray& ray, const Vector3& p0, const Vector3& p1,
                                             const Vector3& p2);
    static std::pair<bool, float> intersects(const Ray& ray, const Triangle& tri);

    // Winding number over the edges (p[i-1], p[i]); the last point is not
    // joined to the first, so closed outlines repeat their first point.
    static bool isPointInPolygon(const Vector2& point, const std::vector<Vector2>& polygon);

    // Crossing of the edge (previous, current) with the line at height y,
    // next deciding crossings at a vertex on the line. a and b are unused.
    static bool intersect(const Vector2& a, const Vector2& b, const Vector2& previous, const Vector2& current,
                          const Vector2& next, float y, Vector2& out);
    // All crossings of a polygon with the line at height y, appended to out.
    static bool intersect(const Vector2& a, const Vector2& b, const std::vector<Vector2>& polygon,
                          const Vector2& boxMin, const Vector2& boxMax, float y, std::vector<Vector2>& out);

    static bool isPointInCircle(const Vector2& centre, float radius, const Vector2& point);
    static std::pair<bool, Vector2> intersects(const Vector2& centre, float radius, const Vector2& a,
                                               const Vector2& b);
    // Either winding of the triangle.
    static std::pair<bool, Vector2> intersects(const Vector2& centre, float radius, const Vector2& p0,
                                               const Vector2& p1, const Vector2& p2);
    // The circle test on x and y; the hit point gets a height on the triangle.
    static std::pair<bool, Vector3> intersects(const Vector2& centre, float radius, const Vector3& p0,
                                               const Vector3& p1, const Vector3& p2);

    // Points start + k * sep * u for k = 1, 2, ... up to the end.
    static void split(std::vector<Vector2>& out, const Vector2& start, const Vector2& end, float sep);

    // Rotation as unit axis times the angle in degrees.
    static void decomposeMatrix(const Matrix4& mat, Vector3& position, Vector3& scale, Vector3& rotation);
};

} // namespace zrmesh
