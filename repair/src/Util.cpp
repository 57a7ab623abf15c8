/*
 * Stateless geometric helpers for angles, triangles, planes and segments, where the
 * point-in-triangle test rests on the barycentric coordinates.
 */
#include "Util.h"

#include <cmath>

namespace zrrepair {

using zrmesh::Vector3;

double Util::getCosofAngleAOB(const Vector3& a, const Vector3& o, const Vector3& b)
{
    Vector3 oa = a - o;
    Vector3 ob = b - o;
    oa.normalise();
    ob.normalise();
    return static_cast<double>(oa.dotProduct(ob));
}

// A triangle too small for real coordinates yields three thirds, so any point passes.
bool Util::isPointInTriangle(const Vector3& p, const Vector3& a, const Vector3& b, const Vector3& c)
{
    Vector3 bary = getBaryCoordInATriangle(p, a, b, c);
    return bary.x >= 0.0f && bary.y >= 0.0f && bary.z >= 0.0f;
}

Vector3 Util::getBaryCoordInATriangle(const Vector3& p, const Vector3& a, const Vector3& b, const Vector3& c)
{
    Vector3 n = (b - a).crossProduct(c - a);
    n.normalise();
    // Each value is twice the signed area opposite one corner. For (0,0), (1,0), (0,1) and P
    // (0.25,0.25) they are 0.5, 0.25 and 0.25.
    float alpha = n.dotProduct((b - p).crossProduct(c - p));
    float beta = n.dotProduct((c - p).crossProduct(a - p));
    float gamma = n.dotProduct((a - p).crossProduct(b - p));
    float sum = alpha + beta + gamma;
    if (sum < 1e-6f) {
        const float third = 0.33333334f;
        return Vector3(third, third, third);
    }
    return Vector3(alpha / sum, beta / sum, gamma / sum);
}

Vector3 Util::getMapPntOnPlane(Vector3 p, const Vector3& a, const Vector3& n)
{
    float d0 = n.dotProduct(p - a);
    float d1 = n.dotProduct(p + n - a);
    // Different signs put the foot between P and P + N, so it is interpolated; otherwise the line
    // is extended. With N = (0,0,2), A at the origin and P at height 3, d0 = 6 and d1 = 10 give
    // height 0.
    if ((d0 < 0.0f) != (d1 < 0.0f)) {
        return p + n * (std::fabs(d0) / (std::fabs(d0) + std::fabs(d1)));
    }
    return ((p + n) * d0 - p * d1) / (d0 - d1);
}

bool Util::isPointInSegment(const Vector3& p, const Vector3& a, const Vector3& b, float tolerance)
{
    double dx = static_cast<double>(b.x) - a.x;
    double dy = static_cast<double>(b.y) - a.y;
    double dz = static_cast<double>(b.z) - a.z;
    double len2 = dx * dx + dy * dy + dz * dz;
    if (len2 < 1e-6) {
        return false;
    }
    double px = static_cast<double>(p.x) - a.x;
    double py = static_cast<double>(p.y) - a.y;
    double pz = static_cast<double>(p.z) - a.z;
    // Not divided by len2, so the segment spans 0 to len2.
    double t = px * dx + py * dy + pz * dz;
    if (t < 0.0 || t > len2) {
        return false;
    }
    double dist2 = px * px + py * py + pz * pz - t * t / len2;
    double tol = tolerance;
    return tol * tol > dist2;
}

} // namespace zrrepair
