/*
 * Counts how often rays along an axis cross triangles, deciding each hit by signs of exact
 * predicates, without computing intersection points. castRays takes the sets in turn and splits
 * each one's triangles into chunks; castOne tests one triangle against one query on the chunk's
 * own copy, and the copies are then merged into the caller's queries. Crossings add up over the
 * sets and are not cleared at the start, so a new count needs fresh queries. faceAxis picks the
 * axis along which a face is seen widest.
 */
#include "RayCast.h"

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <utility>
#include <vector>

#include "Parallel.h"

namespace ivkit {

namespace {

using K = CGAL::Exact_predicates_inexact_constructions_kernel;

int signOf(CGAL::Sign s)
{
    return s == CGAL::POSITIVE ? 1 : (s == CGAL::NEGATIVE ? -1 : 0);
}

K::Point_2 project(const Vec3& p, int u, int v)
{
    return K::Point_2(p[u], p[v]);
}

K::Point_3 point3(const Vec3& p)
{
    return K::Point_3(p[0], p[1], p[2]);
}

// Side of p against the edge a->b in the projection, p moved by
// (eps, eps^2) so that it never lies on an edge: a point on an edge shared
// by two triangles falls into exactly one of them.
int perturbedSide(const K::Point_2& a, const K::Point_2& b, const K::Point_2& p)
{
    int s = signOf(CGAL::orientation(a, b, p));
    if (s != 0) {
        return s;
    }
    // The move changes the determinant by (a.y - b.y) * eps, and only if that is zero does (b.x -
    // a.x) * eps^2 decide. For a = (0, 0), b = (0, 2), p = (0, 1) this gives -1, and 1 for the
    // edge run backwards.
    if (a.y() != b.y()) {
        return a.y() > b.y() ? 1 : -1;
    }
    return b.x() > a.x() ? 1 : (b.x() < a.x() ? -1 : 0);
}

bool coversClosed(const K::Point_2& a, const K::Point_2& b, const K::Point_2& c, const K::Point_2& p, int orient)
{
    return signOf(CGAL::orientation(a, b, p)) * orient >= 0 && signOf(CGAL::orientation(b, c, p)) * orient >= 0 &&
           signOf(CGAL::orientation(c, a, p)) * orient >= 0;
}

void castOne(const Vec3& a, const Vec3& b, const Vec3& c, const double lo[3], const double hi[3], RayQuery& q)
{
    const int axis = q.axis;
    // The cyclic order (axis 2 gives u = 0, v = 1) makes orient 1 when the triangle's normal
    // points towards +axis and -1 when it points away.
    const int u = (axis + 1) % 3;
    const int v = (axis + 2) % 3;
    const Vec3& o = q.origin;
    if (o[u] < lo[u] || o[u] > hi[u] || o[v] < lo[v] || o[v] > hi[v] || hi[axis] < o[axis]) {
        return;
    }
    K::Point_2 a2 = project(a, u, v), b2 = project(b, u, v), c2 = project(c, u, v), o2 = project(o, u, v);
    int orient = signOf(CGAL::orientation(a2, b2, c2));
    // A triangle wholly above the origin cannot contain it, which saves the 3D tests.
    if (q.face[0] != nullptr && lo[axis] <= o[axis]) {
        K::Point_3 a3 = point3(a), b3 = point3(b), c3 = point3(c);
        bool coplanar = true;
        for (const Vec3* f : q.face) {
            if (CGAL::orientation(a3, b3, c3, point3(*f)) != CGAL::COPLANAR) {
                coplanar = false;
                break;
            }
        }
        if (coplanar) {
            // A coplanar triangle never counts as a crossing, covering or not. Seen edge-on it has
            // orient 0 and leaves the query as it was, so the ray should not run within the plane
            // of face; the axis from faceAxis avoids that.
            if (orient != 0 && coversClosed(a2, b2, c2, o2, orient)) {
                int faceOrient = signOf(CGAL::orientation(project(*q.face[0], u, v), project(*q.face[1], u, v),
                                                          project(*q.face[2], u, v)));
                q.on = faceOrient == orient ? 1 : -1;
            }
            return;
        }
    }
    if (orient == 0) {
        return;
    }
    if (perturbedSide(a2, b2, o2) != orient || perturbedSide(b2, c2, o2) != orient ||
        perturbedSide(c2, a2, o2) != orient) {
        return;
    }
    // Positive when the origin is on the side the normal points to. For the triangle (0,0,1),
    // (1,0,1), (0,1,1) and the origin (0.25,0.25,0), orient is 1 and height -1: a crossing.
    // Reversed winding flips both signs, so it does not matter.
    int height = signOf(CGAL::orientation(point3(a), point3(b), point3(c), point3(o)));
    if (height == 0) {
        q.ambiguous = true;
        return;
    }
    // The plane meets the ray above the origin when the origin lies on the
    // side of the plane that faces away from +axis.
    if (height != orient) {
        ++q.crossings;
    }
}

} // namespace

void castRays(const TriangleSet* sets, size_t setCount, RayQuery* queries, size_t queryCount)
{
    for (size_t s = 0; s < setCount; ++s) {
        const TriangleSet& set = sets[s];
        // Each chunk of triangles counts on its own copy of the queries; the
        // copies are summed in chunk order.
        std::mutex merging;
        std::vector<std::pair<size_t, std::vector<RayQuery>>> parts;
        parallelFor(set.count, [&](size_t begin, size_t end) {
            std::vector<RayQuery> local(queries, queries + queryCount);
            for (RayQuery& q : local) {
                // The copy brings along the counts of earlier sets; left in, they would be added
                // again by every chunk.
                q.crossings = 0;
            }
            for (size_t t = begin; t < end; ++t) {
                if (set.skip != nullptr && set.skip[t]) {
                    continue;
                }
                const Vec3& a = set.points[set.tris[3 * t]];
                const Vec3& b = set.points[set.tris[3 * t + 1]];
                const Vec3& c = set.points[set.tris[3 * t + 2]];
                double lo[3], hi[3];
                for (int i = 0; i < 3; ++i) {
                    lo[i] = a[i] < b[i] ? a[i] : b[i];
                    lo[i] = c[i] < lo[i] ? c[i] : lo[i];
                    hi[i] = a[i] > b[i] ? a[i] : b[i];
                    hi[i] = c[i] > hi[i] ? c[i] : hi[i];
                }
                uint32_t tag = set.tags != nullptr ? set.tags[t] : kNone;
                for (RayQuery& q : local) {
                    // Once a query is on the surface its crossings are no longer complete and mean
                    // nothing. Untagged triangles and queries without a skipTag both hold kNone,
                    // so equality alone would skip them all.
                    if (q.on != 0 || (tag != kNone && tag == q.skipTag)) {
                        continue;
                    }
                    castOne(a, b, c, lo, hi, q);
                }
            }
            std::lock_guard<std::mutex> lock(merging);
            parts.emplace_back(begin, std::move(local));
        });
        // Chunks finish in any order; sorting lets the lowest one with an answer set q.on,
        // whatever the threads' timing.
        std::sort(parts.begin(), parts.end(),
                  [](const auto& x, const auto& y) { return x.first < y.first; });
        for (const auto& part : parts) {
            for (size_t k = 0; k < queryCount; ++k) {
                const RayQuery& p = part.second[k];
                RayQuery& q = queries[k];
                q.crossings += p.crossings;
                q.ambiguous = q.ambiguous || p.ambiguous;
                if (q.on == 0) {
                    q.on = p.on;
                }
            }
        }
    }
}

FaceAxis faceAxis(const Vec3& a, const Vec3& b, const Vec3& c)
{
    const double e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const double e2[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    const double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
    FaceAxis r;
    r.area2 = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    r.axis = 0;
    for (int i = 1; i < 3; ++i) {
        // On a tie the lower axis stays: a normal along (1, 1, 0) gives axis 0.
        if (std::fabs(n[i]) > std::fabs(n[r.axis])) {
            r.axis = i;
        }
    }
    // The sign decides which way the face is seen along the axis; take it
    // exactly, since a sliver can round the other way.
    const int u = (r.axis + 1) % 3;
    const int v = (r.axis + 2) % 3;
    r.sign = signOf(CGAL::orientation(project(a, u, v), project(b, u, v), project(c, u, v)));
    return r;
}

} // namespace ivkit
