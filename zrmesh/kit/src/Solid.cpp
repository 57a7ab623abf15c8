#include "Solid.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <numeric>

#include "ObjectImp.h"
#include "Parallel.h"
#include "RayCast.h"

namespace ivkit {

namespace {

inline uint32_t nextCorner(uint32_t c)
{
    return c % 3 == 2 ? c - 2 : c + 1;
}

uint32_t findRoot(std::vector<uint32_t>& parent, uint32_t x)
{
    while (parent[x] != x) {
        parent[x] = parent[parent[x]];
        x = parent[x];
    }
    return x;
}

} // namespace

Solid::Status Solid::build(const std::vector<const ObjectImp*>& objects)
{
    Status status = gather(objects);
    if (status != Status::Ok) {
        return status;
    }
    status = pairEdges();
    if (status != Status::Ok) {
        return status;
    }
    findShells();
    return checkShells();
}

Solid::Status Solid::gather(const std::vector<const ObjectImp*>& objects)
{
    size_t pointCount = 0;
    size_t indexCount = 0;
    for (const ObjectImp* object : objects) {
        if (object->broken()) {
            return Status::Broken;
        }
        pointCount += object->points().size();
        indexCount += object->indices().size();
    }
    // Corner numbers and vertex numbers must fit 32 bits.
    if (indexCount == 0 || indexCount >= kNone || pointCount >= kNone) {
        return Status::Broken;
    }
    points.clear();
    tris.clear();
    points.reserve(pointCount);
    tris.reserve(indexCount);
    box = Box();
    bool allFinite = true;
    for (const ObjectImp* object : objects) {
        const auto offset = static_cast<uint32_t>(points.size());
        const auto count = static_cast<uint32_t>(object->points().size());
        for (const ivbool3d::Point3f& p : object->points()) {
            points.push_back(Vec3{p.x, p.y, p.z});
            if (std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) {
                box.add(points.back());
            } else {
                allFinite = false;
            }
        }
        const std::vector<uint32_t>& indices = object->indices();
        for (size_t i = 0; i + 2 < indices.size(); i += 3) {
            const uint32_t a = indices[i], b = indices[i + 1], c = indices[i + 2];
            if (a >= count || b >= count || c >= count) {
                return Status::Broken;
            }
            // A face naming one vertex twice covers nothing; its two edges
            // between the same vertices cancel, so the rest may well close.
            if (a == b || b == c || c == a) {
                continue;
            }
            tris.insert(tris.end(), {a + offset, b + offset, c + offset});
        }
    }
    if (tris.empty()) {
        return Status::Broken;
    }
    // A point no face uses may be anything; one that a face uses must be a
    // number.
    if (!allFinite) {
        for (uint32_t index : tris) {
            const Vec3& p = points[index];
            if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) {
                return Status::Broken;
            }
        }
    }
    return Status::Ok;
}

Solid::Status Solid::pairEdges()
{
    const size_t n = points.size();
    cornerStart.assign(n + 1, 0);
    for (uint32_t v : tris) {
        ++cornerStart[v + 1];
    }
    for (size_t v = 0; v < n; ++v) {
        cornerStart[v + 1] += cornerStart[v];
    }
    cornersOf.resize(tris.size());
    // The far end of each corner's edge beside it, so the scans below stay
    // within one vertex's short list.
    std::vector<uint32_t> target(tris.size());
    {
        std::vector<uint32_t> fill(cornerStart.begin(), cornerStart.end() - 1);
        for (uint32_t c = 0; c < tris.size(); ++c) {
            uint32_t i = fill[tris[c]]++;
            cornersOf[i] = c;
            target[i] = tris[nextCorner(c)];
        }
    }
    across.assign(tris.size(), kNone);
    std::atomic<bool> open{false};
    parallelFor(n, [&](size_t begin, size_t end) {
        for (size_t u = begin; u < end && !open.load(std::memory_order_relaxed); ++u) {
            for (uint32_t i = cornerStart[u]; i < cornerStart[u + 1]; ++i) {
                const uint32_t w = target[i];
                for (uint32_t j = i + 1; j < cornerStart[u + 1]; ++j) {
                    if (target[j] == w) {
                        open = true;
                    }
                }
                uint32_t opposite = kNone;
                int opposites = 0;
                for (uint32_t j = cornerStart[w]; j < cornerStart[w + 1]; ++j) {
                    if (target[j] == u) {
                        opposite = cornersOf[j];
                        ++opposites;
                    }
                }
                if (opposites != 1) {
                    open = true;
                }
                across[cornersOf[i]] = opposite;
            }
        }
    });
    return open ? Status::Open : Status::Ok;
}

void Solid::findShells()
{
    const auto faces = static_cast<uint32_t>(faceCount());
    std::vector<uint32_t> parent(faces);
    std::iota(parent.begin(), parent.end(), 0u);
    for (uint32_t c = 0; c < tris.size(); ++c) {
        if (across[c] < c) {
            continue; // each edge once
        }
        uint32_t a = findRoot(parent, c / 3);
        uint32_t b = findRoot(parent, across[c] / 3);
        if (a != b) {
            parent[std::max(a, b)] = std::min(a, b);
        }
    }
    faceShell.assign(faces, kNone);
    std::vector<uint32_t> shellOfRoot(faces, kNone);
    shellBox.clear();
    for (uint32_t f = 0; f < faces; ++f) {
        uint32_t root = findRoot(parent, f);
        if (shellOfRoot[root] == kNone) {
            shellOfRoot[root] = static_cast<uint32_t>(shellBox.size());
            shellBox.emplace_back();
        }
        uint32_t shell = shellOfRoot[root];
        faceShell[f] = shell;
        for (int k = 0; k < 3; ++k) {
            shellBox[shell].add(points[tris[3 * f + k]]);
        }
    }
}

Solid::Status Solid::checkShells()
{
    const size_t shells = shellBox.size();
    std::vector<double> volume(shells, 0.0);
    std::vector<uint32_t> firstFace(shells, kNone);
    for (uint32_t f = 0; f < faceCount(); ++f) {
        const uint32_t s = faceShell[f];
        if (firstFace[s] == kNone) {
            firstFace[s] = f;
        }
        // Relative to the shell's corner, to keep the products small.
        const Vec3& o = shellBox[s].lo;
        const Vec3& pa = points[tris[3 * f]];
        const Vec3& pb = points[tris[3 * f + 1]];
        const Vec3& pc = points[tris[3 * f + 2]];
        const double a[3] = {pa[0] - o[0], pa[1] - o[1], pa[2] - o[2]};
        const double b[3] = {pb[0] - o[0], pb[1] - o[1], pb[2] - o[2]};
        const double c[3] = {pc[0] - o[0], pc[1] - o[1], pc[2] - o[2]};
        volume[s] += (a[0] * (b[1] * c[2] - b[2] * c[1]) + a[1] * (b[2] * c[0] - b[0] * c[2]) +
                      a[2] * (b[0] * c[1] - b[1] * c[0])) /
                     6.0;
    }
    std::vector<RayQuery> queries;
    std::vector<uint32_t> queryShell;
    for (uint32_t s = 0; s < shells; ++s) {
        const Box& b = shellBox[s];
        double extent = std::max({b.hi[0] - b.lo[0], b.hi[1] - b.lo[1], b.hi[2] - b.lo[2]});
        // A flat shell (a sheet with two sides) encloses nothing.
        if (std::fabs(volume[s]) <= 1e-12 * extent * extent * extent) {
            return Status::NoVolume;
        }
        bool maybeNested = false;
        for (uint32_t t = 0; t < shells && !maybeNested; ++t) {
            maybeNested = t != s && shellBox[t].contains(b);
        }
        if (!maybeNested) {
            if (volume[s] < 0.0) {
                return Status::NoVolume;
            }
            continue;
        }
        RayQuery q;
        q.origin = points[tris[3 * firstFace[s]]];
        q.axis = 2;
        q.skipTag = s;
        queries.push_back(q);
        queryShell.push_back(s);
    }
    if (queries.empty()) {
        return Status::Ok;
    }
    TriangleSet set;
    set.points = points.data();
    set.tris = tris.data();
    set.count = faceCount();
    set.tags = faceShell.data();
    castRays(&set, 1, queries.data(), queries.size());
    for (size_t i = 0; i < queries.size(); ++i) {
        if (queries[i].ambiguous) {
            return Status::ShellsTouch;
        }
        // Inside an even number of shells faces outward, inside an odd
        // number inward.
        bool outward = volume[queryShell[i]] > 0.0;
        if (outward != (queries[i].crossings % 2 == 0)) {
            return Status::NoVolume;
        }
    }
    return Status::Ok;
}

} // namespace ivkit
