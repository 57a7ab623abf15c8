// Plane, circle and cylinder fits and the line tests of the bore search.
#include <cfloat>
#include <cmath>

#include "zrmesh/Parallel.h"
#include "holes/HoleTools.h"
#include "zrmesh/Matrix3.h"
#include "zrmesh/MeshHole.h"

namespace zrmesh {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Turns dir onto Z, so that x and y of a turned point are its coordinates in the plane across dir.
// The area, circle and winding tests below rest on this.
Matrix3 rotationToUp(const Vector3& dir)
{
    Matrix3 m;
    m.makeupMatrix(dir, Vector3::unitZ);
    return m;
}

// Twice the projected area of the faces along dir, with the rotated
// corners written into the caller's buffer.
float projectedArea(const std::vector<Vector3>& points, const std::vector<int32_t>& faceIndices, const Vector3& dir,
                    std::vector<Vector3>& rotated)
{
    Matrix3 m = rotationToUp(dir);
    // Reusing the caller's buffer spares an allocation per direction, which counts when thousands
    // of directions are tried.
    rotated.resize(points.size());
    for (size_t i = 0; i < points.size(); ++i) {
        rotated[i] = m * points[i];
    }
    float sum = 0.0f;
    // The bound f + 2 leaves out an incomplete last triple and also copes with an empty list.
    for (size_t f = 0; f + 2 < faceIndices.size(); f += 3) {
        const Vector3& p0 = rotated[static_cast<size_t>(faceIndices[f])];
        Vector3 e1 = rotated[static_cast<size_t>(faceIndices[f + 1])] - p0;
        Vector3 e2 = rotated[static_cast<size_t>(faceIndices[f + 2])] - p0;
        sum += std::fabs(e1.x * e2.y - e1.y * e2.x);
    }
    return sum;
}

} // namespace

// Fits z as a linear function of x and y by least squares about the mean, so the error is measured
// along z. On false the normal is left as it was.
bool MeshHole::fitPlane(const std::vector<Vector3>& points, Vector3& normal)
{
    if (points.empty()) {
        return false;
    }
    Vector3 mean;
    for (const Vector3& p : points) {
        mean += p;
    }
    mean = mean / static_cast<float>(points.size());
    float suu = 0.0f, suv = 0.0f, svv = 0.0f, swu = 0.0f, swv = 0.0f;
    for (const Vector3& p : points) {
        float u = p.x - mean.x;
        float v = p.y - mean.y;
        float w = p.z - mean.z;
        suu += u * u;
        suv += u * v;
        svv += v * v;
        swu += w * u;
        swv += w * v;
    }
    float d = svv * suu - suv * suv;
    // The determinant vanishes when the points, seen along z, do not spread in two directions, as
    // with a single point or an upright plane x = const. No slope can be solved then.
    if (d == 0.0f) {
        return false;
    }
    float b = (suu * swv - suv * swu) / d;
    float a = (svv * swu - suv * swv) / d;
    float len = std::sqrt(a * a + b * b + 1.0f);
    // The plane w = a*u + b*v has the normal (a, b, -1), so z is negative whatever the order of
    // the points. Points on z = x give a = 1, b = 0 and the normal (0.707, 0, -0.707).
    normal = Vector3(a / len, b / len, -1.0f / len);
    return true;
}

// Fits a circle in x and y; z enters just the centre's level and the arc length. The linear system
// gives the centre without iteration, even from part of a circle: (1,0), (0,1), (-1,0) have the
// mean (0, 1/3), and the solution moves the centre down by 1/3 to (0,0).
bool MeshHole::fitCircle(const std::vector<Vector3>& points, Vector3& center, float& radius, float& maxErr,
                         float& arcAngle)
{
    if (points.empty()) {
        return false;
    }
    const float count = static_cast<float>(points.size());
    float mx = 0.0f, my = 0.0f;
    for (const Vector3& p : points) {
        mx += p.x;
        my += p.y;
    }
    mx /= count;
    my /= count;
    float suu = 0.0f, suv = 0.0f, svv = 0.0f, ru = 0.0f, rv = 0.0f;
    for (const Vector3& p : points) {
        float u = p.x - mx;
        float v = p.y - my;
        suu += u * u;
        suv += u * v;
        svv += v * v;
        float sq = u * u + v * v;
        ru += sq * u;
        rv += sq * v;
    }
    ru *= 0.5f;
    rv *= 0.5f;
    float d = suu * svv - suv * suv;
    // Points in a row in x and y, or all in one place, fix no circle. The outputs are not touched
    // in that case.
    if (d == 0.0f) {
        return false;
    }
    // The solved offset is relative to the mean, which is added back. The level is taken from the
    // first point.
    Vector3 c(mx + (svv * ru - suv * rv) / d, my + (suu * rv - suv * ru) / d, points[0].z);
    float sumSq = 0.0f;
    float minD = FLT_MAX, maxD = -FLT_MAX;
    for (const Vector3& p : points) {
        float dx = p.x - c.x;
        float dy = p.y - c.y;
        float di = std::sqrt(dx * dx + dy * dy);
        sumSq += di * di;
        minD = std::min(minD, di);
        maxD = std::max(maxD, di);
    }
    // The radius is the root mean square distance from the centre, not the plain mean.
    float r = std::sqrt(sumSq / count);
    float length = 0.0f;
    for (size_t i = 1; i < points.size(); ++i) {
        length += points[i].distance(points[i - 1]);
    }
    center = c;
    radius = r;
    // The larger of the outward and the inward deviation, so one stray point is enough to raise
    // it.
    maxErr = std::max(maxD - r, r - minD);
    // The length is summed along the points in the given order without a closing step, so the
    // angle (in radians) has meaning just for points listed along the arc. Chords also fall short
    // of the arc: the half circle above gives 2.83 instead of 3.14.
    arcAngle = length / r;
    return true;
}

float MeshHole::calcProjectAreas(const std::vector<Vector3>& points, const std::vector<int32_t>& faceIndices,
                                 const Vector3& dir)
{
    std::vector<Vector3> rotated;
    return projectedArea(points, faceIndices, dir, rotated);
}

// Seen along its own axis, a cylinder wall shrinks to almost no area, so the direction of least
// projected area serves as the axis.
void MeshHole::calcMinProjectionDir(const std::vector<Vector3>& points, const std::vector<int32_t>& faceIndices,
                                    Vector3& dir)
{
    // The start direction, then 99 polar rings of 100 azimuths over the
    // upper hemisphere; a candidate must be strictly smaller to win, so the
    // first minimum in this order is the answer.
    constexpr size_t kCandidates = 1 + 99 * 100;
    auto candidate = [](size_t c) {
        if (c == 0) {
            return Vector3(0.0f, 0.0f, 1.0f);
        }
        // Candidate 250 is ring 1 + 249/100 = 3 and azimuth 249 % 100 = 49, so theta is 2.7 and
        // phi 176.4 degrees. The last one, 9900, is ring 99 at 89.1 degrees. Opposite directions
        // give the same area, which is why half the sphere is enough.
        size_t i = 1 + (c - 1) / 100;
        size_t k = (c - 1) % 100;
        double theta = static_cast<double>(i) * kPi / 200.0;
        double phi = static_cast<double>(k) * 2.0 * kPi / 100.0;
        return Vector3(static_cast<float>(std::cos(phi) * std::sin(theta)),
                       static_cast<float>(std::sin(phi) * std::sin(theta)), static_cast<float>(std::cos(theta)));
    };
    // The areas are computed in parallel but compared afterwards on one thread, so the answer does
    // not depend on the number of workers.
    std::vector<float> areas(kCandidates);
    size_t work = points.size() + faceIndices.size();
    // For small meshes the work would not repay the threads.
    unsigned workers = work > 256 ? threadCount() : 1;
    parallelChunks(kCandidates, workers, [&](size_t, size_t begin, size_t end) {
        // One buffer per chunk: shared by the chunk's candidates, but not between threads.
        std::vector<Vector3> rotated;
        for (size_t c = begin; c < end; ++c) {
            areas[c] = projectedArea(points, faceIndices, candidate(c), rotated);
        }
    });
    size_t best = 0;
    for (size_t c = 1; c < kCandidates; ++c) {
        if (areas[c] < areas[best]) {
            best = c;
        }
    }
    dir = candidate(best);
}

// Finds the axis first, then fits a circle to the points seen along it. For an empty list just
// radius and maxErr are set; a failed circle fit still fills the direction, centre and length.
bool MeshHole::fitMeshByCylinder(std::vector<Vector3> points, const std::vector<int32_t>& faceIndices,
                                 Cylinder& cylinder)
{
    if (points.empty()) {
        cylinder.radius = 0.0f;
        cylinder.maxErr = FLT_MAX;
        return false;
    }
    Vector3 mean;
    for (const Vector3& p : points) {
        mean += p;
    }
    mean = mean / static_cast<float>(points.size());
    // Moving the points to their mean keeps the numbers small in float. The mean is added back to
    // the centre at the end.
    for (Vector3& p : points) {
        p -= mean;
    }
    Vector3 dir;
    calcMinProjectionDir(points, faceIndices, dir);
    Matrix3 m = rotationToUp(dir);
    float minT = FLT_MAX, maxT = -FLT_MAX;
    for (Vector3& p : points) {
        // The level along the axis must be taken before p is overwritten with its turned position,
        // since dir belongs to the unturned frame.
        float t = p.dotProduct(dir);
        minT = std::min(minT, t);
        maxT = std::max(maxT, t);
        p = m * p;
    }
    Vector3 circleCenter;
    float radius = 0.0f, maxErr = 0.0f, arcAngle = 0.0f;
    bool ok = fitCircle(points, circleCenter, radius, maxErr, arcAngle);
    if (!ok) {
        // All on one line across the axis: there is no circle to speak of.
        circleCenter = Vector3::zero;
        radius = 0.0f;
        // The huge error makes a comparison with a tolerance fail, even where the return value is
        // not looked at.
        maxErr = FLT_MAX;
    }
    cylinder.dir = dir;
    // Turned back and shifted, this is a point on the axis at the level of the first vertex, not
    // at the middle of the length.
    cylinder.center = mean + m.inverse(0.001f) * circleCenter;
    cylinder.radius = radius;
    cylinder.maxErr = maxErr;
    cylinder.length = maxT - minT;
    return ok;
}

// The FaceSet counterpart of holes::fitFacesByCylinder; it goes through worker 0's scratch.
bool MeshHole::fitSubMeshByCylinder(const FaceSet& faces, Cylinder& cylinder) const
{
    std::vector<Vector3> subVertices;
    std::vector<int32_t> subIndices;
    mapToSubMesh(faces, subVertices, subIndices);
    return fitMeshByCylinder(std::move(subVertices), subIndices, cylinder);
}

// Tests whether the chain goes round the axis in one sense throughout, as seen along dir. A chain
// of one or two entries passes untested.
bool MeshHole::isLoopAroundAxis(const VertexLoop& chain, const Vector3& point, const Vector3& dir) const
{
    if (chain.size() <= 2) {
        return true;
    }
    // The chain is taken as closed, its last entry repeating the first, so the last is left out
    // and the wrap from m - 1 to 0 supplies the closing edge.
    const size_t m = chain.size() - 1;
    Matrix3 rot = rotationToUp(dir);
    Vector3 a = rot * point;
    std::vector<Vector3> q(m);
    for (size_t i = 0; i < m; ++i) {
        q[i] = rot * vertices[static_cast<size_t>(chain[i])] - a;
    }
    bool positive = false;
    for (size_t e = 0; e < m; ++e) {
        const Vector3& prev = q[e == 0 ? m - 1 : e - 1];
        const Vector3& cur = q[e];
        // The sign of the cross product tells which way the step turns about the axis: from (1,0)
        // to (0,1) it is +1. If the axis lies outside the loop, near and far edges turn opposite
        // ways and the test fails. Zero counts as not positive.
        float s = cur.y * prev.x - cur.x * prev.y;
        bool pos = s > 0.0f;
        if (e == 0) {
            positive = pos;
        } else if (pos != positive) {
            return false;
        }
    }
    return true;
}

// Accepts an axis that meets no face, or whose nearest hit is far off compared with the chain's
// extent along dir.
bool MeshHole::isHoleAxis(const Vector3& point, const Vector3& dir, const VertexLoop& chain) const
{
    // Starting a little way along dir moves the measuring point off the given one.
    Vector3 start = point + dir * 0.1f;
    Vector3 hit;
    if (!getIntersectWithLine(start, dir, hit)) {
        return true;
    }
    float tMin = FLT_MAX, tMax = -FLT_MAX;
    for (int32_t v : chain) {
        float t = vertices[static_cast<size_t>(v)].dotProduct(dir);
        tMin = std::min(tMin, t);
        tMax = std::max(tMax, t);
    }
    // A chain reaching over 3 units along dir needs the nearest hit more than 6 away. For a chain
    // flat across dir the bound is 0, so a hit at some distance passes.
    return start.distance(hit) > 2.0f * (tMax - tMin);
}

// Looks for the hit nearest to point on the whole line, behind it as well as ahead. If there is
// none, hit is left alone.
bool MeshHole::getIntersectWithLine(const Vector3& point, const Vector3& dir, Vector3& hit) const
{
    struct Best {
        bool found = false;
        float distSq = 0.0f;
        Vector3 hit;
    };
    unsigned workers = holes::workersFor(static_cast<size_t>(faceCount));
    std::vector<Best> best(workers);
    parallelChunks(static_cast<size_t>(faceCount), workers, [&](size_t w, size_t begin, size_t end) {
        // Each chunk keeps its best in a local and stores it once, so the threads do not keep
        // writing to neighbouring slots.
        Best local;
        for (size_t f = begin; f < end; ++f) {
            int32_t a, b, c;
            holes::faceCorners(indices, static_cast<int32_t>(f), a, b, c);
            Vector3 p;
            if (!isLineIntersectWithTriangle(point, dir, vertices[static_cast<size_t>(a)],
                                             vertices[static_cast<size_t>(b)], vertices[static_cast<size_t>(c)], p)) {
                continue;
            }
            float d = p.squaredDistance(point);
            // The strict comparison keeps the earlier face on a tie, which the joining of the
            // chunks below relies on.
            if (!local.found || d < local.distSq) {
                local.found = true;
                local.distSq = d;
                local.hit = p;
            }
        }
        best[w] = local;
    });
    // Ranges are in face order: of equal distances the earliest face wins.
    const Best* winner = nullptr;
    for (const Best& b : best) {
        if (b.found && (!winner || b.distSq < winner->distSq)) {
            winner = &b;
        }
    }
    if (!winner) {
        return false;
    }
    hit = winner->hit;
    return true;
}

// Solves for the barycentric coordinates u, v and the line parameter t. Neither the sign of det
// nor that of t is tested, so triangles are hit from both sides and behind the point too. From
// (0.25, 0.25, 5) down onto the unit triangle in z = 0, u and v are 0.25 and t is 5; looking up, t
// is -5 and the hit is the same.
bool MeshHole::isLineIntersectWithTriangle(const Vector3& point, const Vector3& dir, const Vector3& p0,
                                           const Vector3& p1, const Vector3& p2, Vector3& hit)
{
    Vector3 e1 = p1 - p0;
    Vector3 e2 = p2 - p0;
    Vector3 pvec = dir.crossProduct(e2);
    float det = e1.dotProduct(pvec);
    // det nears zero when the line runs parallel to the triangle, and also for a vanishingly small
    // triangle. Dividing by it would give useless coordinates.
    if (det > -1e-10f && det < 1e-10f) {
        return false;
    }
    float inv = 1.0f / det;
    Vector3 tvec = point - p0;
    float u = tvec.dotProduct(pvec) * inv;
    if (u < 0.0f || u > 1.0f) {
        return false;
    }
    Vector3 qvec = tvec.crossProduct(e1);
    float v = dir.dotProduct(qvec) * inv;
    // The bounds are inclusive, so a line through a shared edge can hit both neighbours.
    if (v < 0.0f || v > 1.0f || u + v > 1.0f) {
        return false;
    }
    float t = e2.dotProduct(qvec) * inv;
    hit = point + dir * t;
    return true;
}

float MeshHole::lineDistanceSquared(const Vector3& p1, const Vector3& d1, const Vector3& p2, const Vector3& d2)
{
    Vector3 n = d1.crossProduct(d2);
    float len = n.length();
    // The common normal gives the distance directly: the x axis and a line along y through (0,0,3)
    // give x = 3 and 9 as the result. For nearly parallel lines n has no usable direction, so the
    // foot of p2 on the first line is used instead, which needs d1 of unit length.
    if (len >= 1e-6f) {
        float x = (p2 - p1).dotProduct(n) / len;
        return x * x;
    }
    Vector3 q = p1 + d1 * (p2 - p1).dotProduct(d1) - p2;
    return q.squaredLength();
}

float MeshHole::lineDistanceSquared2(const Vector3& p1, const Vector3& d1, const Vector3& p2, const Vector3& d2)
{
    // Closest points p1 + s d1 and p2 + t d2.
    Vector3 w = p1 - p2;
    float a = d1.dotProduct(d1);
    float b = d1.dotProduct(d2);
    float c = d2.dotProduct(d2);
    float d = d1.dotProduct(w);
    float e = d2.dotProduct(w);
    float den = a * c - b * b;
    float s = 0.0f, t = 0.0f;
    // den is the squared length of the cross product, so unit directions less than about 0.06
    // degrees apart already count as parallel, much sooner than in lineDistanceSquared. Then s
    // stays 0 and t is the foot of p1 on the second line; with a zero d2 the plain distance of the
    // points remains.
    if (den > 1e-6f) {
        s = (b * e - c * d) / den;
        t = (a * e - b * d) / den;
    } else if (c > 0.0f) {
        t = e / c;
    }
    Vector3 gap = w + d1 * s - d2 * t;
    return gap.squaredLength();
}

// Needs dir of unit length and does not stop at the start point: (-2,5,0) on the x axis from the
// origin gives (-2,0,0).
Vector3 MeshHole::projectToRay(const Vector3& p, const Vector3& point, const Vector3& dir)
{
    return point + dir * (p - point).dotProduct(dir);
}

} // namespace zrmesh
