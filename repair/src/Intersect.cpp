/*
 * Decides whether two mesh triangles cut or overlap each other beyond the corners they share, and
 * offers line and segment tests against boxes and triangles. The face test first counts the corner
 * ids the two faces have in common and then takes one of four routes: same face, shared edge,
 * shared corner, or the general test on two separate triangles. Each route compares corner
 * distances to the other face's plane, and drops to a 2D test when something lies in that plane.
 * The 2D tests are strict, so contact just at a corner or along an edge is not a hit there.
 * Nothing is kept between calls; results come back through return values and out parameters, and
 * overlap tells a coplanar case from a piercing one.
 */
#include "Intersect.h"

#include <algorithm>
#include <cmath>

#include "RepairLog.h"

namespace zrrepair {

using zrmesh::Vector3;

namespace {

// Distances below these count as lying in the plane.
constexpr double kPlaneEps = 1e-8;
// Wider tolerance for faces that share an edge or a corner; the general test uses kPlaneEps.
constexpr double kSharedPlaneEps = 5e-8;
// Compared with products of two coordinate differences, so it scales like an area and not like a
// length.
constexpr double kCrossEps = 1e-8;

// Snaps small distances to an exact zero, so that later code can test with == 0.0f and read the
// sign of a product as "same side" or "opposite sides".
float zeroBelow(float d, double eps) { return std::fabs(static_cast<double>(d)) < eps ? 0.0f : d; }

// The two coordinates kept when projecting along the normal's largest axis.
struct Axes {
    int u;
    int v;
};

// Dropping the largest component of the normal keeps the projected triangle from collapsing to a
// line. A normal of (0, 0, 1) gives axes 0 and 1. On a tie one of the tied axes is dropped, which
// serves equally well.
Axes projectionAxes(const Vector3& n)
{
    const float ax = std::fabs(n.x);
    const float ay = std::fabs(n.y);
    const float az = std::fabs(n.z);
    if (ax > ay) {
        return ax > az ? Axes{1, 2} : Axes{0, 1};
    }
    return az > ay ? Axes{0, 1} : Axes{0, 2};
}

// Proper crossing of a->b with c->d in the plane; touching at an end does
// not count.
bool segmentsCross(const Vector3& a, const Vector3& b, const Vector3& c, const Vector3& d, Axes k)
{
    const float ax = b[k.u] - a[k.u];
    const float ay = b[k.v] - a[k.v];
    const float bx = c[k.u] - d[k.u];
    const float by = c[k.v] - d[k.v];
    const float cx = a[k.u] - c[k.u];
    const float cy = a[k.v] - c[k.v];
    // The crossing lies at g/f along a->b and h/f along c->d; both are compared with f directly to
    // avoid a division. For a=(0,0), b=(2,0), c=(1,-1), d=(1,1) this gives f=4, g=2, h=2: halfway
    // along both segments, so they cross.
    const double f = ay * bx - ax * by;
    const double g = by * cx - bx * cy;
    const double h = ax * cy - ay * cx;
    // The sign of f depends on the direction of the segments, so the range check is mirrored for a
    // negative f. The margin at both ends is what keeps out segments that only touch.
    if (f > 0.0) {
        return g >= kCrossEps && g <= f - kCrossEps && h >= kCrossEps && h <= f - kCrossEps;
    }
    if (f < 0.0) {
        return g >= f + kCrossEps && g <= -kCrossEps && h >= f + kCrossEps && h <= -kCrossEps;
    }
    // f is zero for parallel segments, so collinear ones never count as crossing, even where they
    // cover each other.
    return false;
}

bool edgeAgainstTriEdges(const Vector3& a, const Vector3& b, const Vector3& c0, const Vector3& c1,
                         const Vector3& c2, Axes k)
{
    return segmentsCross(a, b, c0, c1, k) || segmentsCross(a, b, c1, c2, k) || segmentsCross(a, b, c2, c0, k);
}

// Evaluates the line equation of each edge at p. Equal signs for all three mean inside, whichever
// way the triangle is wound; a point on an edge gives zero and fails the strict comparison.
bool pointStrictlyInTri(const Vector3& p, const Vector3& c0, const Vector3& c1, const Vector3& c2, Axes k)
{
    auto side = [&](const Vector3& s, const Vector3& e) {
        const float a = e[k.v] - s[k.v];
        const float b = -(e[k.u] - s[k.u]);
        const float c = -a * s[k.u] - b * s[k.v];
        return a * p[k.u] + b * p[k.v] + c;
    };
    const float d0 = side(c0, c1);
    const float d1 = side(c1, c2);
    const float d2 = side(c2, c0);
    return d0 * d1 > 0.0f && d0 * d2 > 0.0f;
}

// Tries each edge of one face against each edge of the other. If none cross, one face may still
// lie inside the other, and then a single corner of each is enough to find it.
bool coplanarTriTri(const Vector3& n, const Vector3& v0, const Vector3& v1, const Vector3& v2, const Vector3& u0,
                    const Vector3& u1, const Vector3& u2)
{
    const Axes k = projectionAxes(n);
    return edgeAgainstTriEdges(v0, v1, u0, u1, u2, k) || edgeAgainstTriEdges(v1, v2, u0, u1, u2, k) ||
           edgeAgainstTriEdges(v2, v0, u0, u1, u2, k) || pointStrictlyInTri(v0, u0, u1, u2, k) ||
           pointStrictlyInTri(u0, v0, v1, v2, k);
}

// The end points are tested as well because a segment wholly inside the triangle crosses none of
// its edges.
bool coplanarSegmentTri(const Vector3& a, const Vector3& b, const Vector3& c0, const Vector3& c1, const Vector3& c2,
                        const Vector3& n)
{
    const Axes k = projectionAxes(n);
    return edgeAgainstTriEdges(a, b, c0, c1, c2, k) || pointStrictlyInTri(a, c0, c1, c2, k) ||
           pointStrictlyInTri(b, c0, c1, c2, k);
}

// P is the other face's corner lying in this face's plane; A and B are this
// face's corners other than the shared S.
bool sharedVertexPointTest(const Vector3& s, const Vector3& p, const Vector3& a, const Vector3& b,
                           const Vector3& c0, const Vector3& c1, const Vector3& c2, const Vector3& n)
{
    // s is itself a corner of the triangle, so s->p can leave it only through the opposite edge
    // a-b. Either it crosses that edge, or p lies inside.
    const Axes k = projectionAxes(n);
    return segmentsCross(s, p, a, b, k) || pointStrictlyInTri(p, c0, c1, c2, k);
}

// Möller's interval of one face on the line where the two planes meet,
// with the two points bounding it. True when the face lies in the plane.
bool computeIntervals(const Vector3 vert[3], const float vv[3], const float d[3], float d0d1, float d0d2,
                      float isect[2], Vector3 points[2])
{
    // The lone corner is on its own side of the plane, so both edges leaving it meet the plane.
    // With distances 2 at o1 and -1 at lone, t = -1 / (-1 - 2) = 1/3 of the way from lone to o1.
    // The two results are not sorted; index 0 belongs to the edge towards o1.
    auto from = [&](int lone, int o1, int o2) {
        float t = d[lone] / (d[lone] - d[o1]);
        isect[0] = vv[lone] + (vv[o1] - vv[lone]) * t;
        points[0] = vert[lone] + (vert[o1] - vert[lone]) * t;
        t = d[lone] / (d[lone] - d[o2]);
        isect[1] = vv[lone] + (vv[o2] - vv[lone]) * t;
        points[1] = vert[lone] + (vert[o2] - vert[lone]) * t;
    };
    // The branches pick the lone corner so that its distance differs from the other two, which
    // keeps both divisors in from() away from zero. Corners 0 and 1 on one side leave 2 alone; the
    // later branches handle corners that lie in the plane.
    if (d0d1 > 0.0f) {
        from(2, 0, 1);
    } else if (d0d2 > 0.0f) {
        from(1, 0, 2);
    } else if (d[1] * d[2] > 0.0f || d[0] != 0.0f) {
        from(0, 1, 2);
    } else if (d[1] != 0.0f) {
        from(1, 0, 2);
    } else if (d[2] != 0.0f) {
        from(2, 0, 1);
    } else {
        return true;
    }
    return false;
}

// segStart and segEnd are written only once the two intervals are known to overlap; the earlier
// exits leave them untouched. The coplanar exits set overlap before testing, so it can be true
// while the result is false: read it only together with a true result.
bool triTriIntersectWithLine(const Vector3 v[3], const Vector3& n1, const Vector3 u[3], const Vector3& n2,
                             bool& overlap, Vector3& segStart, Vector3& segEnd)
{
    float du[3];
    float dv[3];
    for (int i = 0; i < 3; ++i) {
        // The dot products are distances only for unit-length normals, and the tolerance relies on
        // that.
        du[i] = zeroBelow(n1.dotProduct(u[i]) - n1.dotProduct(v[0]), kPlaneEps);
        dv[i] = zeroBelow(n2.dotProduct(v[i]) - n2.dotProduct(u[0]), kPlaneEps);
    }
    const float du0du1 = du[0] * du[1];
    const float du0du2 = du[0] * du[2];
    // All three corners strictly on one side means the faces cannot meet. A corner snapped to zero
    // makes a product zero and keeps the pair in play.
    if (du0du1 > 0.0f && du0du2 > 0.0f) {
        return false;
    }
    const float dv0dv1 = dv[0] * dv[1];
    const float dv0dv2 = dv[0] * dv[2];
    if (dv0dv1 > 0.0f && dv0dv2 > 0.0f) {
        return false;
    }
    auto allZero = [](const float d[3]) { return d[0] == 0.0f && d[1] == 0.0f && d[2] == 0.0f; };
    if (allZero(dv) || allZero(du)) {
        overlap = true;
        return coplanarTriTri(n1, v[0], v[1], v[2], u[0], u[1], u[2]);
    }
    // For unit normals this is the cosine of the angle between the planes, and 0.99999 is about a
    // quarter of a degree. The absolute value also catches faces turned opposite ways. Such pairs
    // go to the coplanar test only if some corner was snapped onto the other plane.
    if (std::fabs(static_cast<double>(n1.dotProduct(n2))) > 0.99999) {
        if (du[0] * du[1] * du[2] == 0.0f || dv[0] * dv[1] * dv[2] == 0.0f) {
            overlap = true;
            return coplanarTriTri(n1, v[0], v[1], v[2], u[0], u[1], u[2]);
        }
        return false;
    }
    // An edge lying in the other plane decides alone.
    for (int i = 0; i < 3; ++i) {
        const int j = (i + 1) % 3;
        // The fully coplanar case has already returned, so the third corner is off the plane and
        // this edge is all that the face has in it. The test is thus a 2D one in the other face's
        // plane.
        if (dv[i] == 0.0f && dv[j] == 0.0f) {
            return coplanarSegmentTri(v[i], v[j], u[0], u[1], u[2], n2);
        }
    }
    for (int i = 0; i < 3; ++i) {
        const int j = (i + 1) % 3;
        if (du[i] == 0.0f && du[j] == 0.0f) {
            return coplanarSegmentTri(u[i], u[j], v[0], v[1], v[2], n1);
        }
    }
    // A lone corner in the other plane, strictly inside the other face.
    for (int i = 0; i < 3; ++i) {
        if (dv[i] == 0.0f && pointStrictlyInTri(v[i], u[0], u[1], u[2], projectionAxes(n2))) {
            return true;
        }
    }
    for (int i = 0; i < 3; ++i) {
        if (du[i] == 0.0f && pointStrictlyInTri(u[i], v[0], v[1], v[2], projectionAxes(n1))) {
            return true;
        }
    }

    // The two planes meet in a line with this direction. Its largest component changes fastest
    // along the line, so that single coordinate is enough to order points on it and compare the
    // intervals.
    const Vector3 d = n1.crossProduct(n2);
    int axis = 0;
    float largest = std::fabs(d.x);
    if (std::fabs(d.y) > largest) {
        largest = std::fabs(d.y);
        axis = 1;
    }
    if (std::fabs(d.z) > largest) {
        axis = 2;
    }
    const float vp[3] = {v[0][axis], v[1][axis], v[2][axis]};
    const float up[3] = {u[0][axis], u[1][axis], u[2][axis]};
    float isect1[2];
    float isect2[2];
    Vector3 points1[2];
    Vector3 points2[2];
    if (computeIntervals(v, vp, dv, dv0dv1, dv0dv2, isect1, points1)) {
        overlap = true;
        return coplanarTriTri(n1, v[0], v[1], v[2], u[0], u[1], u[2]);
    }
    overlap = computeIntervals(u, up, du, du0du1, du0du2, isect2, points2);
    if (overlap) {
        return coplanarTriTri(n1, v[0], v[1], v[2], u[0], u[1], u[2]);
    }
    // Only the interval values are swapped, not the points, so smallest1 and smallest2 remember
    // which point belongs to the lower end.
    int smallest1 = 0;
    if (isect1[0] > isect1[1]) {
        std::swap(isect1[0], isect1[1]);
        smallest1 = 1;
    }
    int smallest2 = 0;
    if (isect2[0] > isect2[1]) {
        std::swap(isect2[0], isect2[1]);
        smallest2 = 1;
    }
    // Intervals that share just one value count as apart.
    if (isect1[1] <= isect2[0] || isect2[1] <= isect1[0]) {
        return false;
    }
    // The segment runs from the larger lower end to the smaller upper end. Intervals [1, 4] and
    // [3, 6] take the else branch: it starts at 3 with a point of the second face and ends at 4
    // with a point of the first.
    if (isect2[0] < isect1[0]) {
        segStart = points1[smallest1];
        segEnd = isect2[1] < isect1[1] ? points2[1 - smallest2] : points1[1 - smallest1];
    } else {
        segStart = points2[smallest2];
        segEnd = isect2[1] > isect1[1] ? points1[1 - smallest1] : points2[1 - smallest2];
    }
    // A corner in the other plane at an end of the segment: the faces only
    // touch there.
    auto touches = [&](const Vector3& p, float dist) { return dist == 0.0f && (p == segStart || p == segEnd); };
    // Corners strictly inside the other face have already returned true above, so this turns down
    // only contact at its border.
    for (int i = 2; i >= 0; --i) {
        if (touches(v[i], dv[i])) {
            return false;
        }
    }
    for (int i = 2; i >= 0; --i) {
        if (touches(u[i], du[i])) {
            return false;
        }
    }
    return true;
}

} // namespace

// Treats the line as a ray: a box behind the origin is missed, but there is no upper limit on the
// distance, so callers with a segment must check hit themselves. box.v holds the three minima and
// then the three maxima. hit is written only on success.
bool Intersect::intersectionOfLine2Box(const Box3& box, const Vector3& origin, const Vector3& dir,
                                       Vector3& hit) const
{
    enum { kLeft, kRight, kMiddle };
    int quadrant[3];
    float candidate[3] = {0.0f, 0.0f, 0.0f};
    bool inside = true;
    for (int i = 0; i < 3; ++i) {
        if (origin[i] < box.v[i]) {
            quadrant[i] = kLeft;
            candidate[i] = box.v[i];
            inside = false;
        } else if (origin[i] > box.v[i + 3]) {
            quadrant[i] = kRight;
            candidate[i] = box.v[i + 3];
            inside = false;
        } else {
            quadrant[i] = kMiddle;
        }
    }
    if (inside) {
        hit = origin;
        return true;
    }
    float maxT[3];
    for (int i = 0; i < 3; ++i) {
        // The -1 marks an axis that offers no plane to enter through. For a box from 0 to 1,
        // origin (-1, 0.5, 0.5) and dir (2, 0, 0), the values are 0.5, -1, -1, and the hit is (0,
        // 0.5, 0.5).
        maxT[i] = (quadrant[i] != kMiddle && dir[i] != 0.0f) ? (candidate[i] - origin[i]) / dir[i] : -1.0f;
    }
    int plane = 0;
    for (int i = 1; i < 3; ++i) {
        // The ray is inside the box only after passing the last of the candidate planes, so the
        // largest value is the entry point.
        if (maxT[i] > maxT[plane]) {
            plane = i;
        }
    }
    if (maxT[plane] < 0.0f) {
        return false;
    }
    Vector3 at;
    for (int i = 0; i < 3; ++i) {
        if (i == plane) {
            // Takes the plane's coordinate as it is, free of rounding from the multiplication.
            at[i] = candidate[i];
            continue;
        }
        at[i] = origin[i] + maxT[plane] * dir[i];
        // This also rejects a ray that starts outside on an axis along which it does not move,
        // since its coordinate there stays out of range.
        if (at[i] < box.v[i] || at[i] > box.v[i + 3]) {
            return false;
        }
    }
    hit = at;
    return true;
}

bool Intersect::intersectionOfLine2Triangle(const Face& face, const Coords& coords, const Vector3& origin,
                                            const Vector3& dir) const
{
    return lineCutsTriangle(FaceCorners::of(face, coords), origin, dir);
}

// Möller–Trumbore test, limited to the stretch from origin to origin + dir, so the length of dir
// matters. A zero dir leaves det at zero and returns false.
bool Intersect::lineCutsTriangle(const FaceCorners& face, const Vector3& origin, const Vector3& dir) const
{
    Vector3 d = dir;
    const float len = d.length();
    if (len > 0.0f) {
        // With a unit direction t is a distance, which is why it is compared with len below.
        d /= len;
    }
    const Vector3& c0 = face.p[0];
    const Vector3& c1 = face.p[1];
    const Vector3& c2 = face.p[2];
    const Vector3 e1 = c1 - c0;
    const Vector3 e2 = c2 - c0;
    const Vector3 p = d.crossProduct(e2);
    const float det = e1.dotProduct(p);
    const Vector3 s = origin - c0;
    const float u = s.dotProduct(p);
    const Vector3 q = s.crossProduct(e1);
    const float w = d.dotProduct(q);
    // u and w are still scaled by det, so they are compared with it before any division. Both
    // signs of det are accepted, so a triangle is hit from either side.
    if (det > kPlaneEps) {
        if (u < 0.0f || u > det || w < 0.0f || u + w > det) {
            return false;
        }
    } else if (det < -kPlaneEps) {
        if (u > 0.0f || u < det || w > 0.0f || u + w < det) {
            return false;
        }
    } else {
        return false;
    }
    const float t = e2.dotProduct(q) / det;
    const float bu = u / det;
    const float bw = w / det;
    // Both ends of the segment count, but the border of the triangle does not. For corners
    // (0,0,0), (1,0,0), (0,1,0), origin (0.25,0.25,1) and dir (0,0,-2), t is 1 with len 2, and bu
    // and bw are 0.25: a hit.
    return t >= 0.0f && t <= len && bu > 0.0f && bw > 0.0f && bu + bw < 1.0f;
}

bool Intersect::intersectionOfSegment2Triangle(const Vector3& a, const Vector3& b, const Face& face,
                                               const Coords& coords) const
{
    return segmentCutsTriangle(a, b, FaceCorners::of(face, coords));
}

bool Intersect::segmentCutsTriangle(const Vector3& a, const Vector3& b, const FaceCorners& face) const
{
    FaceBox seg;
    seg.boxMin = Vector3(std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z));
    seg.boxMax = Vector3(std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z));
    const FaceBox box = FaceBox::of(face.p[0], face.p[1], face.p[2]);
    // Cheap rejections come first: boxes that do not overlap, then a line that misses the
    // triangle's box.
    if (!seg.overlaps(box)) {
        return false;
    }
    Vector3 hit;
    if (!intersectionOfLine2Box(Box3::of(box), a, b - a, hit)) {
        return false;
    }
    for (int i = 0; i < 3; ++i) {
        // The box test does not stop at b, so an entry point beyond the segment is sorted out
        // here.
        if (hit[i] < seg.boxMin[i] || hit[i] > seg.boxMax[i]) {
            return false;
        }
    }
    return lineCutsTriangle(face, a, b - a);
}

// Appends to ids without clearing it. It counts matching pairs, so an id repeated within a face is
// added once for each match.
int Intersect::getSharedVertexCount(const Face& a, const Face& b, std::vector<int32_t>& ids) const
{
    int count = 0;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            if (a.vertexIds[i] == b.vertexIds[j]) {
                ids.push_back(a.vertexIds[i]);
                ++count;
            }
        }
    }
    return count;
}

bool Intersect::isFaceFaceIntersection(const Face& a, const Face& b, const Coords& coords, bool& overlap) const
{
    // Computes both normals on every call; a caller that already holds them can use the overload
    // that takes them.
    return isFaceFaceIntersection(a, a.calNormal(coords), b, b.calNormal(coords), coords, overlap);
}

bool Intersect::isFaceFaceIntersection(const Face& a, const Vector3& na, const Face& b, const Vector3& nb,
                                       const Coords& coords, bool& overlap) const
{
    return isFaceFaceIntersection(FaceCorners::of(a, coords), na, FaceCorners::of(b, coords), nb, overlap);
}

bool Intersect::isFaceFaceIntersection(const FaceCorners& a, const Vector3& na, const FaceCorners& b,
                                       const Vector3& nb, bool& overlap) const
{
    overlap = false;
    // Called for every candidate pair: the shared ids stay on the stack.
    int32_t ids[9];
    // Corners match by id, not by position: two corners at the same place with different ids count
    // as separate.
    const int shared = sharedCorners(a.ids, b.ids, ids);
    if (shared == 3) {
        ZR_LOG("no point-------------overlay\n");
        overlap = true;
        return true;
    }
    if (shared >= 2) {
        return sharedEdgeTest(a, na, b, nb, ids, overlap);
    }
    if (shared == 1) {
        return sharedVertexTest(a, na, b, nb, ids[0], overlap);
    }
    Vector3 segStart;
    Vector3 segEnd;
    return triTriIntersectWithLine(a.p, na, b.p, nb, overlap, segStart, segEnd);
}

// Compares all 3 x 3 pairs, so ids needs room for nine entries in case a face repeats an id.
int Intersect::sharedCorners(const int32_t a[3], const int32_t b[3], int32_t ids[9])
{
    int shared = 0;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            if (a[i] == b[j]) {
                ids[shared++] = a[i];
            }
        }
    }
    return shared;
}

// Writes the same line as the face test does for three shared corners, but runs no geometry. The
// two messages have to be kept alike.
void Intersect::logAsTested(const Face& a, const Face& b) const
{
    int32_t ids[9];
    if (sharedCorners(a.vertexIds, b.vertexIds, ids) == 3) {
        ZR_LOG("no point-------------overlay\n");
    }
}

bool Intersect::sharedEdgeTest(const FaceCorners& f1, const Vector3& n1, const FaceCorners& f2, const Vector3& n2,
                               const int32_t* ids, bool& overlap) const
{
    // Faces joined at an edge can share more than that edge only if they are folded flat onto each
    // other. 0.999 allows about 2.6 degrees between the planes, facing the same or opposite ways.
    if (std::fabs(static_cast<double>(n1.dotProduct(n2))) <= 0.999) {
        return false;
    }
    // The far corner: the one that is not on the shared edge.
    auto farCorner = [&](const FaceCorners& f) {
        for (int k = 0; k < 3; ++k) {
            if (f.ids[k] != ids[0] && f.ids[k] != ids[1]) {
                return k;
            }
        }
        return -1;
    };
    const int far1 = farCorner(f1);
    const int far2 = farCorner(f2);
    // A face whose corners all carry the shared ids has no far corner, and nothing is left to
    // compare.
    if (far1 < 0 || far2 < 0) {
        return false;
    }
    const Vector3& c1 = f1.p[far1];
    const Vector3& c2 = f2.p[far2];
    const float e2 = zeroBelow(n2.dotProduct(c1) - n2.dotProduct(f2.p[0]), kSharedPlaneEps);
    if (e2 != 0.0f) {
        const float e1 = n1.dotProduct(c2) - n1.dotProduct(f1.p[0]);
        if (e1 != 0.0f) {
            return false;
        }
    }
    const Vector3& s0 = f1.at(ids[0]);
    const Vector3& s1 = f1.at(ids[1]);
    // Both products use s0 and s1 in the same order, so their directions agree exactly when the
    // far corners lie on the same side of the shared edge. With s0=(0,0,0), s1=(1,0,0),
    // c1=(0,1,0), c2=(0,2,0) the z values are 1 and 2, an overlap; c2=(0,-1,0) gives -1, and the
    // faces merely adjoin.
    const Vector3 m1 = (c1 - s0).crossProduct(c1 - s1);
    const Vector3 m2 = (c2 - s0).crossProduct(c2 - s1);
    if (m1.dotProduct(m2) > 0.0f) {
        overlap = true;
        return true;
    }
    return false;
}

bool Intersect::sharedVertexTest(const FaceCorners& f1, const Vector3& n1, const FaceCorners& f2, const Vector3& n2,
                                 int32_t shared, bool& overlap) const
{
    // The two corners after the shared one, in the face's cyclic order.
    auto others = [&](const FaceCorners& f, Vector3& first, Vector3& second) {
        int k = 0;
        while (k < 3 && f.ids[k] != shared) {
            ++k;
        }
        first = f.p[(k + 1) % 3];
        second = f.p[(k + 2) % 3];
    };
    const Vector3* t1 = f1.p;
    const Vector3* t2 = f2.p;
    // Most neighbours around a vertex lie wholly on one side of the other's
    // plane: that is known from the first face's far corners alone.
    Vector3 a1, b1;
    others(f1, a1, b1);
    const float off2 = n2.dotProduct(t2[0]);
    const float dA1 = zeroBelow(n2.dotProduct(a1) - off2, kSharedPlaneEps);
    const float dB1 = zeroBelow(n2.dotProduct(b1) - off2, kSharedPlaneEps);
    // With both far corners on one side, this face reaches the other's plane at the shared corner
    // alone. A zero product must go on, since a far corner then lies in that plane.
    if (dA1 * dB1 > 0.0f) {
        return false;
    }
    Vector3 a2, b2;
    others(f2, a2, b2);
    const float off1 = n1.dotProduct(t1[0]);
    const float dA2 = zeroBelow(n1.dotProduct(a2) - off1, kSharedPlaneEps);
    const float dB2 = zeroBelow(n1.dotProduct(b2) - off1, kSharedPlaneEps);
    if (dA2 * dB2 > 0.0f) {
        return false;
    }
    const Vector3& s = f1.at(shared);
    if (dA1 * dB1 == 0.0f) {
        if (dA1 == 0.0f && dB1 == 0.0f) {
            // Both ways round: a face lying inside the other has its far
            // edge inside too, and meets no edge of it.
            overlap = coplanarSegmentTri(a1, b1, t2[0], t2[1], t2[2], n2) ||
                      coplanarSegmentTri(a2, b2, t1[0], t1[1], t1[2], n2);
            return overlap;
        }
        // One far corner lies in the other face's plane, so the edge from the shared corner to it
        // does too and can be tested in 2D. A miss here is not final: the far edges are still
        // tried at the end.
        if (dA1 == 0.0f && dB2 != 0.0f) {
            if (sharedVertexPointTest(s, a1, a2, b2, t2[0], t2[1], t2[2], n2)) {
                return true;
            }
        } else if (dB1 == 0.0f && dA2 != 0.0f) {
            if (sharedVertexPointTest(s, b1, a2, b2, t2[0], t2[1], t2[2], n2)) {
                return true;
            }
        }
    } else if (dA2 * dB2 == 0.0f) {
        if (dA2 == 0.0f && dB2 == 0.0f) {
            overlap = coplanarSegmentTri(a2, b2, t1[0], t1[1], t1[2], n1) ||
                      coplanarSegmentTri(a1, b1, t2[0], t2[1], t2[2], n1);
            return overlap;
        }
        if (dA2 == 0.0f) {
            if (sharedVertexPointTest(s, a2, a1, b1, t1[0], t1[1], t1[2], n1)) {
                return true;
            }
        } else if (sharedVertexPointTest(s, b2, a1, b1, t1[0], t1[1], t1[2], n1)) {
            return true;
        }
    }
    // An edge leaving the shared corner already meets the other plane there, so unless it lies in
    // that plane it cannot pierce it again. Any remaining cut must therefore end where one face's
    // far edge goes through the other face.
    return segmentCutsTriangle(a1, b1, f2) || segmentCutsTriangle(a2, b2, f1);
}

} // namespace zrrepair
