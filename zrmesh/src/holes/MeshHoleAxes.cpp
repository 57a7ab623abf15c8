// Bore axes from closed feature loops, and the averaging of loop and arc
// axes into one direction each.
#include <cfloat>
#include <cmath>

#include "zrmesh/Parallel.h"
#include "holes/HoleTools.h"
#include "zrmesh/Matrix3.h"
#include "zrmesh/MeshHole.h"
#include "zrmesh/MeshUtils.h"

namespace zrmesh {

namespace {

// The bounds start inverted, so the first add sets all four of them. The centre is that of the
// bounding box, not the mean of the points, so unevenly spaced vertices do not pull it to one
// side.
struct Rect {
    float minX = FLT_MAX, maxX = -FLT_MAX, minY = FLT_MAX, maxY = -FLT_MAX;
    void add(const Vector3& p)
    {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    float centerX() const { return (minX + maxX) * 0.5f; }
    float centerY() const { return (minY + maxY) * 0.5f; }
};

// The axis through k along the rotated frame's +Z (or -Z), back in the
// model frame.
MeshHole::Axis axisFromFrame(const Matrix3& m, const Vector3& k, float lift)
{
    // Both points go through the same inverse, so their difference is a pure direction. The length
    // of lift drops out in the normalise and only its sign counts: k = (1, 2, 5) with lift -20
    // gives the second point (1, 2, -15), an axis along the frame's -Z.
    Matrix3 back = m.inverse(0.001f);
    MeshHole::Axis axis;
    axis.center = back * k;
    axis.dir = back * Vector3(k.x, k.y, k.z + lift) - axis.center;
    axis.dir.normalise();
    return axis;
}

// The outcome for one loop edge. The parallel search stores it per edge, and the results are
// judged afterwards in edge order.
enum class SquareTest : uint8_t { Rejected, MissingEdge, FirstCandidate, SecondCandidate };

} // namespace

// Tries each loop in turn and appends at most one axis for it, with the loop's index pushed to
// axisLoopIds in the same step. A flat loop takes its axis from its own plane, a bent one from the
// wall faces along it. A rejected loop leaves no entry, and a bent loop may be reversed in place.
// Loops need at least three vertices, since p[1] and loop[h + 1] are read unchecked.
void MeshHole::findAxises()
{
    for (size_t i = 0; i < loops.size(); ++i) {
        VertexLoop& loop = loops[i];
        const size_t n = loop.size();
        std::vector<Vector3> p(n);
        for (size_t j = 0; j < n; ++j) {
            p[j] = vertices[static_cast<size_t>(loop[j])];
        }

        // For a closed loop this sum is twice the vector area, wherever the origin lies. A 0.2 by
        // 0.2 square in the XY plane gives z = 0.08 and is skipped, while 0.3 by 0.3 gives 0.18
        // and stays.
        Vector3 area;
        for (size_t j = 0; j < n; ++j) {
            area += p[j].crossProduct(p[(j + 1) % n]);
        }
        if (std::fabs(area.x) < 0.1f && std::fabs(area.y) < 0.1f && std::fabs(area.z) < 0.1f) {
            continue;
        }

        // The plane is taken from three vertices well apart: the first, the one farthest from it,
        // and the one halfway between them by index. In a regular octagon these are 0, 4 and 2.
        // Neighbouring vertices would span a thin triangle with an unsteady normal.
        size_t far = 1;
        float farDist = p[1].squaredDistance(p[0]);
        for (size_t j = 2; j < n; ++j) {
            float d = p[j].squaredDistance(p[0]);
            if (d > farDist) {
                far = j;
                farDist = d;
            }
        }
        size_t mid = far >= 2 ? far / 2 : 1;
        Vector3 normal = (p[mid] - p[0]).crossProduct(p[far] - p[0]);
        normal.normalise();

        Matrix3 m;
        m.makeupMatrix(normal, Vector3::unitZ);
        std::vector<Vector3> q(n);
        // In the rotated frame the spread in z measures how far the loop leaves its plane, and so
        // decides between the flat and the bent case.
        float minZ = FLT_MAX, maxZ = -FLT_MAX;
        for (size_t j = 0; j < n; ++j) {
            q[j] = m * p[j];
            minZ = std::min(minZ, q[j].z);
            maxZ = std::max(maxZ, q[j].z);
        }

        if (static_cast<double>(maxZ - minZ) < 0.0001) {
            // A dot product of successive unit edges below 0.1 means a turn of more than about 84
            // degrees. A square (turn 90, dot 0) is rejected as an angular outline, while a
            // hexagon (turn 60, dot 0.5) passes. The index wraps at both ends so that the first
            // and last corners are tested too.
            bool corner = false;
            for (size_t j = 0; j < n && !corner; ++j) {
                Vector3 e1 = q[j] - q[(j + n - 1) % n];
                Vector3 e2 = q[(j + 1) % n] - q[j];
                e1.normalise();
                e2.normalise();
                corner = static_cast<double>(e1.dotProduct(e2)) < 0.1;
            }
            if (corner) {
                continue;
            }
            Rect rect;
            for (const Vector3& v : q) {
                rect.add(v);
            }
            // The two faces that share the loop's first edge, one for each direction of it. That
            // single edge stands for the whole loop.
            int32_t f1 = edgeFaceMap.at(loop[0], loop[1]);
            int32_t f2 = edgeFaceMap.at(loop[1], loop[0]);
            float d1 = normal.dotProduct(faceNormals[static_cast<size_t>(f1)]);
            float d2 = normal.dotProduct(faceNormals[static_cast<size_t>(f2)]);
            // Keeps the value of larger magnitude, which belongs to the face lying closest to the
            // loop's plane; a wall face at right angles to it gives nearly 0. With d1 = 0.02 and
            // d2 = -0.99, d is -0.99 and the axis takes the negative lift.
            float d = std::fabs(d2) < std::fabs(d1) ? d1 : d2;
            Vector3 k(rect.centerX(), rect.centerY(), q[0].z);
            loopAxes.push_back(axisFromFrame(m, k, d > 0.0f ? 20.0f : -20.0f));
            axisLoopIds.push_back(static_cast<int32_t>(i));
            continue;
        }

        // Being a set, it holds a face that touches two loop edges once. The closing edge from the
        // last vertex back to the first is not visited.
        FaceSet wall;
        for (size_t k = 1; k < n; ++k) {
            wall.insert(edgeFaceMap.at(loop[k - 1], loop[k]));
        }
        Cylinder cylinder;
        fitSubMeshByCylinder(wall, cylinder);
        // Edge h lies about opposite edge 0 by index: with n = 8 these are 4-5 and 0-1. The a
        // faces lie on the loop's own direction, the b faces on the other side of the same edges.
        const size_t h = n / 2;
        int32_t a0 = edgeFaceMap.at(loop[0], loop[1]);
        int32_t ah = edgeFaceMap.at(loop[h], loop[h + 1]);
        int32_t b0 = edgeFaceMap.at(loop[1], loop[0]);
        int32_t bh = edgeFaceMap.at(loop[h + 1], loop[h]);
        const Vector3& na0 = faceNormals[static_cast<size_t>(a0)];
        const Vector3& nb0 = faceNormals[static_cast<size_t>(b0)];
        Vector3 r = holes::radialDirection(p[0], cylinder.center, cylinder.dir);
        // Faces of a bore look towards its axis, so their dot product with the outward radius is
        // negative. One of the two faces within 60 degrees of that radius is enough to drop the
        // loop.
        if (r.dotProduct(na0) > 0.5f || r.dotProduct(nb0) > 0.5f) {
            continue; // the faces look away from the axis: a peg
        }
        // Opposite wall faces should look at each other, here to within about 11 degrees of
        // exactly opposed. t1 tests the faces on the loop's own direction, t2 those across it, and
        // one of them must hold.
        bool t1 = static_cast<double>(na0.dotProduct(faceNormals[static_cast<size_t>(ah)])) < -0.98;
        bool t2 = static_cast<double>(nb0.dotProduct(faceNormals[static_cast<size_t>(bh)])) < -0.98;
        if (!t1 && !t2) {
            continue;
        }
        if (t2) {
            // Turning the loop puts the faces that passed t2 on its forward edges, where
            // candidateDir looks them up. The copy p keeps the old order, which does no harm
            // because from here on it only supplies extents and the depth of one vertex.
            std::reverse(loop.begin(), loop.end());
        }

        // Square test: seen along a wall edge direction the loop is as wide
        // as high. Candidates are tried in edge order, a block at a time.
        auto candidateDir = [&](size_t j, int which, SquareTest& state) {
            int32_t a = loop[j];
            int32_t b = loop[(j + 1) % n];
            // A missing edge is reported through state, not thrown, because this lambda also runs
            // inside the parallel loop.
            int32_t f = edgeFaceMap.find(a, b);
            if (f < 0) {
                state = SquareTest::MissingEdge;
                return Vector3();
            }
            int32_t fa, fb, fc;
            holes::faceCorners(indices, f, fa, fb, fc);
            // Taking the edge's two vertices from the sum of all three leaves the opposite corner:
            // corners 4, 9, 7 with edge 4-9 leave 7. The sum is 64 bits wide because three large
            // indices can overflow 32.
            int64_t t = static_cast<int64_t>(fa) + fb + fc - a - b;
            const Vector3& pt = vertices[static_cast<size_t>(t)];
            // The two candidates are the triangle's other two sides, one from each end of the
            // edge. Where a wall quad is split in two, one of them follows the wall and the other
            // is the diagonal.
            Vector3 w = pt - vertices[static_cast<size_t>(which == 0 ? a : b)];
            w.normalise();
            return w;
        };
        auto squareRect = [&](const Vector3& w, Matrix3& m2) {
            m2.makeupMatrix(w, Vector3::unitZ);
            Rect rect;
            for (const Vector3& v : p) {
                rect.add(m2 * v);
            }
            return rect;
        };
        auto evaluate = [&](size_t j) {
            SquareTest state = SquareTest::Rejected;
            for (int which = 0; which < 2; ++which) {
                Vector3 w = candidateDir(j, which, state);
                if (state == SquareTest::MissingEdge) {
                    return state;
                }
                Matrix3 m2;
                Rect rect = squareRect(w, m2);
                // Seen along its axis, a round bore's mouth is a circle with equal width and
                // height; a slanted view shortens one of them. The tolerance is absolute, in model
                // units.
                float diff = (rect.maxX - rect.minX) - (rect.maxY - rect.minY);
                if (std::fabs(static_cast<double>(diff)) < 0.00001) {
                    return which == 0 ? SquareTest::FirstCandidate : SquareTest::SecondCandidate;
                }
            }
            return state;
        };
        // Each edge costs a pass over all vertices, so n * n measures the work. Up to 64 vertices
        // everything is one block on one thread. With 8 threads a block is 128 edges: 1000
        // vertices go through in blocks of 128, while 100 fit into one block and stay serial.
        const size_t block = n * n > 4096 ? 16 * static_cast<size_t>(threadCount()) : n;
        std::vector<SquareTest> results;
        for (size_t start = 0; start < n; start += block) {
            size_t count = std::min(block, n - start);
            results.assign(count, SquareTest::Rejected);
            // Each worker writes only its own slots of results, indexed from the start of the
            // block, so no lock is needed.
            parallelChunks(count, count > 1 && block < n ? threadCount() : 1, [&](size_t, size_t b, size_t e) {
                for (size_t j = b; j < e; ++j) {
                    results[j] = evaluate(start + j);
                }
            });
            // Scanning in edge order gives the same axis for any number of threads. A missing edge
            // throws only when it comes before the first hit: a hit at 3 hides a missing edge at
            // 5, just as in a serial search.
            size_t found = count;
            for (size_t j = 0; j < count; ++j) {
                if (results[j] == SquareTest::MissingEdge) {
                    throw MissingKey("hole search: loop edge not found");
                }
                if (results[j] != SquareTest::Rejected) {
                    found = j;
                    break;
                }
            }
            if (found == count) {
                continue;
            }
            SquareTest dummy = SquareTest::Rejected;
            // Only the outcome was stored, so the direction is worked out again. The edge is known
            // to exist, hence the ignored state.
            Vector3 w = candidateDir(start + found, results[found] == SquareTest::FirstCandidate ? 0 : 1, dummy);
            Matrix3 m2;
            Rect rect = squareRect(w, m2);
            Vector3 k(rect.centerX(), rect.centerY(), (m2 * p[0]).z);
            loopAxes.push_back(axisFromFrame(m2, k, 20.0f));
            axisLoopIds.push_back(static_cast<int32_t>(i));
            // One axis per loop: the remaining blocks are not searched.
            break;
        }
    }
}

// Groups the axes by direction, then keeps one of those in a group that lie on the same line. The
// result is ordered by group, not by the original position.
void MeshHole::removeDuplicateAxis()
{
    const size_t n = loopAxes.size();
    if (n == 0) {
        return;
    }
    std::vector<std::vector<size_t>> clusters{{0}};
    for (size_t k = 1; k < n; ++k) {
        size_t best = 0;
        float bestDist = FLT_MAX;
        for (size_t c = 0; c < clusters.size(); ++c) {
            // An axis is compared with the newest member of each group. Opposite directions are a
            // squared distance of 4 apart, so they land in different groups and both survive.
            float d = loopAxes[k].dir.squaredDistance(loopAxes[clusters[c].back()].dir);
            if (c == 0 || d < bestDist) {
                best = c;
                bestDist = d;
            }
        }
        // The limit is on the squared distance, so unit directions may differ by up to 0.0001.
        if (bestDist < 1e-8f) {
            clusters[best].push_back(k);
        } else {
            clusters.push_back({k});
        }
    }
    std::vector<Axis> kept;
    for (const std::vector<size_t>& cluster : clusters) {
        kept.push_back(loopAxes[cluster[0]]);
        for (size_t mi = 1; mi < cluster.size(); ++mi) {
            const Axis& m = loopAxes[cluster[mi]];
            bool distinct = true;
            for (size_t ei = 0; ei < mi && distinct; ++ei) {
                Vector3 q = loopAxes[cluster[ei]].center - m.center;
                // What is left after removing the part along m.dir, a unit vector, is the sideways
                // offset between the lines. Centres (0, 0, 0) and (0.05, 0, 30) on Z axes give
                // 0.0025, within the limit of 0.01 (0.1 in length), so the second is dropped.
                // Earlier members count even if they were dropped themselves.
                Vector3 off = q - m.dir * q.dotProduct(m.dir);
                distinct = static_cast<double>(off.squaredLength()) > 0.01;
            }
            if (distinct) {
                kept.push_back(m);
            }
        }
    }
    loopAxes.swap(kept);
}

// Duplicates must go first, or a bore with a loop at each end could count twice in the average.
// The sum is added to what loopAxisDir already holds.
void MeshHole::calcLoopAxisAveDir()
{
    removeDuplicateAxis();
    for (const Axis& axis : loopAxes) {
        loopAxisDir += axis.dir;
    }
    loopAxisDir.normalise();
}

// Groups arc axes that run close together, reduces each accepted group to one unit direction and
// averages those. Groups with crossing axes are settled first, because their radii set the bar for
// the rest.
void MeshHole::calcLinkAxisAveDir()
{
    const size_t n = linkAxes.size();
    // Every axis not taken by an earlier one opens a group, the last one
    // too, so that a lone arc axis counts wherever it stands.
    std::vector<bool> taken(n, false);
    std::vector<std::vector<size_t>> groups;
    for (size_t i = 0; i < n; ++i) {
        if (taken[i]) {
            continue;
        }
        std::vector<size_t> group{i};
        taken[i] = true;
        for (size_t j = i + 1; j < n; ++j) {
            if (taken[j]) {
                continue;
            }
            double c = std::fabs(linkAxes[i].dir.dotProduct(linkAxes[j].dir));
            // Accepts axes that are nearly at right angles or nearly parallel in either sense,
            // whose lines also pass within 1 unit of each other. Candidates are measured against
            // the group's opener only, not against its other members.
            bool aligned = c < 0.02 || std::fabs(c - 1.0) < 0.02;
            if (aligned && lineDistanceSquared(linkAxes[i].center, linkAxes[i].dir, linkAxes[j].center,
                                               linkAxes[j].dir) < 1.0f) {
                group.push_back(j);
                taken[j] = true;
            }
        }
        groups.push_back(std::move(group));
    }

    auto sumDirs = [&](const std::vector<size_t>& members) {
        Vector3 v;
        for (size_t m : members) {
            v += linkAxes[m].dir;
        }
        return v;
    };
    auto maxRadius = [&](const std::vector<size_t>& members) {
        float r = -1.0f;
        for (size_t m : members) {
            r = std::max(r, linkAxes[m].radius);
        }
        return r;
    };

    std::vector<Vector3> mains;
    std::vector<bool> settled(groups.size(), false);
    float minRadius = FLT_MAX;
    for (size_t gi = 0; gi < groups.size(); ++gi) {
        const std::vector<size_t>& group = groups[gi];
        if (group.size() < 2) {
            continue;
        }
        const Vector3 first = linkAxes[group[0]].dir;
        // Members are nearly parallel or nearly perpendicular to the first, so 0.5 splits them
        // cleanly into x and y. With y empty there is no crossing, and the group waits for the
        // second pass.
        std::vector<size_t> x{group[0]};
        std::vector<size_t> y;
        for (size_t k = 1; k < group.size(); ++k) {
            (std::fabs(first.dotProduct(linkAxes[group[k]].dir)) > 0.5f ? x : y).push_back(group[k]);
        }
        if (y.empty()) {
            continue;
        }
        settled[gi] = true;
        // Of the two crossing directions the one holding the largest radius wins, and y wins a
        // tie.
        const std::vector<size_t>& chosen = maxRadius(x) > maxRadius(y) ? x : y;
        float minP = FLT_MAX;
        for (size_t m : chosen) {
            minP = std::min(minP, linkAxes[m].radius);
        }
        const Vector3 lead = linkAxes[chosen[0]].dir;
        std::vector<size_t> plus{chosen[0]};
        std::vector<size_t> minus;
        for (size_t k = 1; k < chosen.size(); ++k) {
            (lead.dotProduct(linkAxes[chosen[k]].dir) > 0.0f ? plus : minus).push_back(chosen[k]);
        }
        Vector3 v;
        if (minus.empty()) {
            v = sumDirs(chosen);
        } else {
            float plusArea = 0.0f, minusArea = 0.0f;
            for (size_t m : plus) {
                plusArea += linkAxes[m].area;
            }
            for (size_t m : minus) {
                minusArea += linkAxes[m].area;
            }
            // The sense with the larger weight wins; the others are turned.
            const std::vector<size_t>& winners = plusArea <= minusArea ? minus : plus;
            const std::vector<size_t>& losers = plusArea <= minusArea ? plus : minus;
            // The sum is taken before the losers are turned, so they add nothing to v. Their new
            // sense stays in linkAxes. With areas 30 for plus and 50 for minus, v is the sum of
            // minus; equal areas also favour minus.
            v = sumDirs(winners);
            for (size_t m : losers) {
                linkAxes[m].dir = -linkAxes[m].dir;
            }
        }
        v.normalise();
        mains.push_back(v);
        minRadius = std::min(minRadius, minP);
    }

    // Without a crossing group the bar is 0 and a positive radius is enough. Otherwise a group
    // must exceed the smallest radius among the chosen axes: with a bar of 4, a lone arc of radius
    // 3 is left out and one of 6 counts.
    const float threshold = minRadius == FLT_MAX ? 0.0f : minRadius;
    for (size_t gi = 0; gi < groups.size(); ++gi) {
        if (settled[gi] || !(maxRadius(groups[gi]) > threshold)) {
            continue;
        }
        Vector3 v = sumDirs(groups[gi]);
        v.normalise();
        mains.push_back(v);
    }

    for (const Vector3& v : mains) {
        MeshUtils::printLog(__FILE__, __LINE__, "main dir:%f,%f,%f\n", v.x, v.y, v.z);
    }
    // Each entry has been normalised, so a group weighs the same however many axes it holds.
    for (const Vector3& v : mains) {
        linkAxisDir += v;
    }
    linkAxisDir.normalise();
}

} // namespace zrmesh
