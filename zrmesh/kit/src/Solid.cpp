#include "Solid.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>

#include "ObjectImp.h"
#include "Parallel.h"
#include "RayCast.h"
#include "zrmesh/OnTheSide.h"

namespace ivkit {

namespace {

inline uint32_t nextCorner(uint32_t c)
{
    return c % 3 == 2 ? c - 2 : c + 1;
}

} // namespace

Solid::Status Solid::build(const std::vector<const ObjectImp*>& objects)
{
    size_t corners = 0;
    for (const ObjectImp* object : objects) {
        corners += object->indices().size();
    }
    // The arrays of the corners and faces are touched while the points are
    // read in.
    constexpr size_t kLarge = 1u << 20;
    zrmesh::OnTheSide room(corners < kLarge ? std::function<void()>() : [this, corners] {
        zrmesh::makeRoom(cornersOf, corners);
        zrmesh::makeRoom(across, corners);
        zrmesh::makeRoom(faceShell, corners / 3);
    });
    Status status = gather(objects);
    room.wait();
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
    points.resize(pointCount);
    box = Box();
    std::mutex merging;
    std::atomic<bool> allFinite{true};
    std::atomic<bool> outOfRange{false};
    std::atomic<bool> namesOneTwice{false};
    // One object's faces serve as they are; several are copied together,
    // their vertex numbers moved on past the earlier objects' points.
    std::vector<uint32_t> joined;
    if (objects.size() > 1) {
        joined.resize(indexCount);
    }
    size_t pointsDone = 0;
    size_t indicesDone = 0;
    for (const ObjectImp* object : objects) {
        const auto offset = static_cast<uint32_t>(pointsDone);
        const auto count = static_cast<uint32_t>(object->points().size());
        const ivbool3d::Point3f* in = object->points().data();
        Vec3* out = points.data() + pointsDone;
        parallelFor(count, [&](size_t begin, size_t end) {
            Box part;
            bool finite = true;
            for (size_t i = begin; i < end; ++i) {
                const ivbool3d::Point3f& p = in[i];
                out[i] = Vec3{p.x, p.y, p.z};
                if (std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) {
                    part.add(out[i]);
                } else {
                    finite = false;
                }
            }
            if (!finite) {
                allFinite = false;
            }
            std::lock_guard<std::mutex> lock(merging);
            if (!part.empty()) {
                box.add(part);
            }
        });
        const uint32_t* indices = object->indices().data();
        uint32_t* into = joined.empty() ? nullptr : joined.data() + indicesDone;
        parallelFor(object->indices().size() / 3, [&](size_t begin, size_t end) {
            for (size_t f = begin; f < end; ++f) {
                const uint32_t a = indices[3 * f], b = indices[3 * f + 1], c = indices[3 * f + 2];
                if (a >= count || b >= count || c >= count) {
                    outOfRange = true;
                }
                if (a == b || b == c || c == a) {
                    namesOneTwice = true;
                }
                if (into != nullptr) {
                    into[3 * f] = a + offset;
                    into[3 * f + 1] = b + offset;
                    into[3 * f + 2] = c + offset;
                }
            }
        });
        if (outOfRange) {
            return Status::Broken;
        }
        pointsDone += count;
        indicesDone += object->indices().size();
    }
    // A face naming one vertex twice covers nothing; its two edges between
    // the same vertices cancel, so the rest may well close.
    if (namesOneTwice) {
        if (joined.empty()) {
            joined = objects.front()->indices();
        }
        size_t kept = 0;
        for (size_t f = 0; f + 2 < joined.size(); f += 3) {
            const uint32_t a = joined[f], b = joined[f + 1], c = joined[f + 2];
            if (a != b && b != c && c != a) {
                joined[kept++] = a;
                joined[kept++] = b;
                joined[kept++] = c;
            }
        }
        joined.resize(kept);
    }
    if (joined.empty() && !namesOneTwice) {
        tris.view(objects.front()->indices());
    } else {
        tris.own(std::move(joined));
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
    const size_t corners = tris.size();
    // The corners by vertex, each vertex's in rising order, counted and
    // placed on several threads. The placing counts each vertex's end down
    // to its start, one place on.
    cornerStart.assign(n + 1, 0);
    uint32_t* start = cornerStart.data();
    parallelFor(corners, [&](size_t begin, size_t end) {
        for (size_t c = begin; c < end; ++c) {
            __atomic_fetch_add(&start[tris[c] + 1], 1u, __ATOMIC_RELAXED);
        }
    });
    for (size_t v = 0; v < n; ++v) {
        start[v + 1] += start[v];
    }
    cornersOf.resize(corners);
    parallelFor(corners, [&](size_t begin, size_t end) {
        for (size_t c = begin; c < end; ++c) {
            cornersOf[__atomic_sub_fetch(&start[tris[c] + 1], 1u, __ATOMIC_RELAXED)] = static_cast<uint32_t>(c);
        }
    });
    std::copy(cornerStart.begin() + 1, cornerStart.end(), cornerStart.begin());
    cornerStart[n] = static_cast<uint32_t>(corners);
    parallelFor(n, [&](size_t begin, size_t end) {
        for (size_t v = begin; v < end; ++v) {
            std::sort(cornersOf.begin() + cornerStart[v], cornersOf.begin() + cornerStart[v + 1]);
        }
    });
    // The far end of the edge that a vertex's i-th corner starts.
    auto target = [&](uint32_t i) { return tris[nextCorner(cornersOf[i])]; };
    across.assign(corners, kNone);
    std::atomic<bool> open{false};
    parallelFor(n, [&](size_t begin, size_t end) {
        for (size_t u = begin; u < end && !open.load(std::memory_order_relaxed); ++u) {
            for (uint32_t i = cornerStart[u]; i < cornerStart[u + 1]; ++i) {
                const uint32_t w = target(i);
                for (uint32_t j = i + 1; j < cornerStart[u + 1]; ++j) {
                    if (target(j) == w) {
                        open = true;
                    }
                }
                uint32_t opposite = kNone;
                int opposites = 0;
                for (uint32_t j = cornerStart[w]; j < cornerStart[w + 1]; ++j) {
                    if (target(j) == u) {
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
    // Faces joined across their edges, the larger root always under the
    // smaller, so every face's parent is a smaller face and each root the
    // smallest face of its shell. Each thread first joins the edges within
    // its own range of faces, whose roots stay in that range; the edges
    // between ranges are joined after.
    // The shell numbers take the parents' place at the end.
    faceShell.resize(faces);
    std::vector<uint32_t>& parent = faceShell;
    auto root = [&](uint32_t x) {
        while (parent[x] != x) {
            parent[x] = parent[parent[x]];
            x = parent[x];
        }
        return x;
    };
    auto join = [&](uint32_t a, uint32_t b) {
        a = root(a);
        b = root(b);
        if (a != b) {
            parent[std::max(a, b)] = std::min(a, b);
        }
    };
    std::mutex merging;
    std::vector<std::pair<size_t, std::vector<uint32_t>>> between;
    parallelFor(faces, [&](size_t begin, size_t end) {
        std::vector<uint32_t> crossing;
        for (size_t f = begin; f < end; ++f) {
            parent[f] = static_cast<uint32_t>(f);
        }
        for (size_t c = 3 * begin; c < 3 * end; ++c) {
            const uint32_t g = across[c] / 3;
            if (g < begin || g >= end) {
                if (g > c / 3) {
                    crossing.push_back(static_cast<uint32_t>(c));
                }
            } else if (g < c / 3) {
                join(static_cast<uint32_t>(c / 3), g);
            }
        }
        std::lock_guard<std::mutex> lock(merging);
        between.emplace_back(begin, std::move(crossing));
    });
    for (const auto& part : between) {
        for (uint32_t c : part.second) {
            join(c / 3, across[c] / 3);
        }
    }
    // Parents are smaller faces: in rising order each parent's root is
    // known, then each root's shell number, which replaces it.
    for (uint32_t f = 0; f < faces; ++f) {
        parent[f] = parent[f] == f ? f : parent[parent[f]];
    }
    shellBox.clear();
    for (uint32_t f = 0; f < faces; ++f) {
        if (parent[f] == f) {
            parent[f] = static_cast<uint32_t>(shellBox.size());
            shellBox.emplace_back();
        } else {
            parent[f] = parent[parent[f]];
        }
    }
    // The boxes on several threads when the shells are few.
    const size_t shells = shellBox.size();
    if (shells > 64) {
        for (uint32_t f = 0; f < faces; ++f) {
            for (int k = 0; k < 3; ++k) {
                shellBox[faceShell[f]].add(points[tris[3 * f + k]]);
            }
        }
        return;
    }
    parallelFor(faces, [&](size_t begin, size_t end) {
        std::vector<Box> part(shells);
        for (size_t f = begin; f < end; ++f) {
            for (int k = 0; k < 3; ++k) {
                part[faceShell[f]].add(points[tris[3 * f + k]]);
            }
        }
        std::lock_guard<std::mutex> lock(merging);
        for (size_t t = 0; t < shells; ++t) {
            if (!part[t].empty()) {
                shellBox[t].add(part[t]);
            }
        }
    });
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
