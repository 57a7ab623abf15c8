#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <unordered_map>

#include "BoundaryGraph.h"
#include "BuildRows.h"
#include "LoopWinding.h"
#include "ModelRepairImpl.h"
#include "RepairLog.h"
#include "Util.h"
#include "core/CollectInOrder.h"
#include "zrmesh/Parallel.h"
#include "zrmesh/Matrix3.h"

namespace zrrepair {

using zrmesh::Vector2;
using zrmesh::Vector3;
using zrmesh::hole_t;
using zrmesh::shell_t;

namespace {

// A loop corner whose ring lies closer than this to the corner's plane is
// flat.
constexpr float kFlatCornerDistance = 0.0005f;
// Sine of the angle below which a loop corner counts as straight.
constexpr float kStraightCorner = 1e-5f;
// At most this share of flat corners makes the loop's surroundings curved.
constexpr double kFlatCornerShare = 0.4;
// A loop point lies on a loop edge when it is closer to it than this share
// of the edge's length: the two sides of a gap meet only within rounding.
constexpr float kStitchTolerance = 1e-3f;

} // namespace

void ModelRepairImpl::checkHoles()
{
    ZR_LOG("checkHoles-----begin ---- %d \n", static_cast<int>(shells.size()));
    if (reuseChecks && m_memo.valid && m_memo.holesFromCheck && lastCheckHolds(m_memo)) {
        // Nothing changed since the check found these.
        if (!errEdges.empty()) {
            ZR_LOG("setHoleType-----begin =%d\n", static_cast<int>(holes.size()));
        }
        return;
    }
    m_memo.holesFromCheck = false;
    holes.clear();
    stitchEdges.clear();
    if (errEdges.empty()) {
        return;
    }
    const std::vector<Face>& faces = repairMesh.faces;
    std::vector<std::vector<uint32_t>> boundaries;
    getShellBoundaryEdges(boundaries);
    std::vector<std::vector<uint32_t>> loops;
    for (size_t s = 0; s < shells.size(); ++s) {
        shell_t& shell = shells[s];
        loops.clear();
        if (shell.faces.size() == 1) {
            // The face's border, walked against its winding.
            const Face& f = faces.at(static_cast<size_t>(shell.faces[0]));
            if (!f.isDeleted()) {
                loops.push_back({static_cast<uint32_t>(f.vertexIds[2]), static_cast<uint32_t>(f.vertexIds[1]),
                                 static_cast<uint32_t>(f.vertexIds[0])});
            }
        } else if (!boundaries[s].empty()) {
            BoundaryGraph graph = createGraph(boundaries[s]);
            graph.searchLoops(loops);
        }
        for (std::vector<uint32_t>& loop : loops) {
            if (loop.empty()) {
                continue;
            }
            hole_t hole;
            hole.shellId = shell.id;
            hole.type = 1;
            hole.points.reserve(loop.size());
            for (uint32_t v : loop) {
                hole.points.push_back(repairMesh.coords.at(v));
            }
            hole.vertexIds = std::move(loop);
            holes.push_back(std::move(hole));
            shell.isClosed = false;
        }
    }
    setHoleType();
}

namespace {

// The boundary edges of each shell (see getShellBoundaryEdges), with shell
// numbers of type Id: every shell number is below kUnlisted.
template <typename Id>
void shellBoundaryEdges(const RepairMesh& repairMesh, const std::vector<shell_t>& shells,
                        std::vector<std::vector<uint32_t>>& perShell)
{
    const std::vector<Face>& faces = repairMesh.faces;
    perShell.assign(shells.size(), {});
    // Per face: the shell whose list holds it; kDeleted for a deleted face,
    // kUnlisted for a live face in no list. Edges are then read in edge
    // order against this array rather than face by face in the scattered
    // order of the shell lists.
    constexpr Id kDeleted = std::numeric_limits<Id>::max();
    constexpr Id kUnlisted = static_cast<Id>(kDeleted - 1);
    auto listed = [](Id s) { return s < kUnlisted; };
    std::vector<Id> shellOf(faces.size());
    zrmesh::parallelRanges(faces.size(), kRowSlice, [&](size_t first, size_t last) {
        for (size_t i = first; i < last; ++i) {
            shellOf[i] = faces[i].isDeleted() ? kDeleted : kUnlisted;
        }
    });
    for (size_t s = 0; s < shells.size(); ++s) {
        for (const int32_t fi : shells[s].faces) {
            const size_t f = static_cast<size_t>(fi);
            if (shellOf.at(f) == kUnlisted) {
                shellOf[f] = static_cast<Id>(s);
            }
        }
    }
    const std::vector<int32_t> candidates = collectInOrder(repairMesh.edges.size(), [&](size_t e) {
        IdSpan<uint32_t> onEdge = repairMesh.edgeFaceIds[e];
        if (onEdge.size() == 2) {
            const Id a = shellOf[onEdge[0]];
            const Id b = shellOf[onEdge[1]];
            return !(a == b && listed(a));
        }
        return !onEdge.empty();
    });
    // The places in their lists of the faces on those edges only: a place
    // for every face would add to the repair's peak memory.
    constexpr uint32_t kNoPlace = ~0u;
    std::vector<bool> onCandidate(faces.size(), false);
    std::unordered_map<uint32_t, uint32_t> place;
    for (int32_t e : candidates) {
        for (uint32_t g : repairMesh.edgeFaceIds[static_cast<size_t>(e)]) {
            if (listed(shellOf[g])) {
                onCandidate[g] = true;
                place.emplace(g, kNoPlace);
            }
        }
    }
    if (!place.empty()) {
        for (size_t s = 0; s < shells.size(); ++s) {
            const std::vector<int32_t>& list = shells[s].faces;
            for (size_t k = 0; k < list.size(); ++k) {
                const size_t f = static_cast<size_t>(list[k]);
                if (onCandidate[f] && shellOf[f] == static_cast<Id>(s)) {
                    uint32_t& at = place[static_cast<uint32_t>(f)];
                    at = std::min(at, static_cast<uint32_t>(k));
                }
            }
        }
    }
    // An edge borders a shell when it has one live face; two not both of
    // the shell; or more, exactly one of the shell. It is reached first
    // from the earliest of the shell's faces on it, in slot order.
    struct Reached {
        uint64_t key;
        uint32_t edge;
    };
    std::vector<std::vector<Reached>> reached(shells.size());
    std::vector<uint32_t> live;
    for (int32_t e : candidates) {
        live.clear();
        for (uint32_t g : repairMesh.edgeFaceIds[static_cast<size_t>(e)]) {
            if (shellOf[g] != kDeleted) {
                live.push_back(g);
            }
        }
        for (size_t i = 0; i < live.size(); ++i) {
            const Id s = shellOf[live[i]];
            bool seen = !listed(s);
            for (size_t j = 0; j < i && !seen; ++j) {
                seen = shellOf[live[j]] == s;
            }
            if (seen) {
                continue;
            }
            size_t own = 0;
            uint64_t key = ~uint64_t(0);
            for (uint32_t g : live) {
                if (shellOf[g] == s) {
                    ++own;
                    uint64_t at = 3 * static_cast<uint64_t>(place.at(g)) + static_cast<uint64_t>(faces[g].edgeSlot(e));
                    key = std::min(key, at);
                }
            }
            const size_t n = live.size();
            if (n == 1 || (n == 2 && own != 2) || (n >= 3 && own == 1)) {
                reached[static_cast<size_t>(s)].push_back({key, static_cast<uint32_t>(e)});
            }
        }
    }
    for (size_t s = 0; s < shells.size(); ++s) {
        std::sort(reached[s].begin(), reached[s].end(),
                  [](const Reached& a, const Reached& b) { return a.key < b.key; });
        perShell[s].reserve(reached[s].size());
        for (const Reached& r : reached[s]) {
            perShell[s].push_back(r.edge);
        }
    }
}

} // namespace

void ModelRepairImpl::getShellBoundaryEdges(std::vector<std::vector<uint32_t>>& perShell) const
{
    // The face-long array of shells is held at the repair's peak memory:
    // a byte per face while the shells are few.
    if (shells.size() <= 0xFEu) {
        shellBoundaryEdges<uint8_t>(repairMesh, shells, perShell);
    } else if (shells.size() <= 0xFFFEu) {
        shellBoundaryEdges<uint16_t>(repairMesh, shells, perShell);
    } else {
        shellBoundaryEdges<uint32_t>(repairMesh, shells, perShell);
    }
}

BoundaryGraph ModelRepairImpl::createGraph(const std::vector<uint32_t>& boundaryEdges) const
{
    return BoundaryGraph(repairMesh.edges, boundaryEdges, repairMesh.coords.size());
}

void ModelRepairImpl::setHoleType()
{
    ZR_LOG("setHoleType-----begin =%d\n", static_cast<int>(holes.size()));
    std::vector<Vector3> normals;
    std::vector<uint32_t> ring;
    for (hole_t& hole : holes) {
        if (getHolePntsFirstLoopDis(hole, normals, ring)) {
            hole.type = isStitchHole(hole) ? 2 : 1;
        } else if (!ring.empty()) {
            Vector3 mean;
            for (const Vector3& n : normals) {
                mean += n;
            }
            mean /= static_cast<float>(normals.size());
            hole.type = isHoleContour(hole, ring, mean) ? 0 : 1;
            if (hole.type == 1 && isStitchHole(hole)) {
                hole.type = 2;
            }
        } else {
            hole.type = 0;
        }
    }
    // A mark per vertex, held only while the rings are walked.
    std::vector<uint8_t>().swap(m_vertexMarks);
}

bool ModelRepairImpl::getHolePntsFirstLoopDis(const hole_t& hole, std::vector<Vector3>& normals,
                                             std::vector<uint32_t>& ring)
{
    const size_t n = hole.vertexIds.size();
    const Coords& coords = repairMesh.coords;
    const std::vector<Face>& faces = repairMesh.faces;
    normals.assign(n, Vector3::zero);
    ring.clear();
    if (m_vertexMarks.size() < repairMesh.vertexCount()) {
        m_vertexMarks.resize(repairMesh.vertexCount(), 0);
    }
    for (uint32_t v : hole.vertexIds) {
        m_vertexMarks.at(v) = 1;
    }
    size_t flat = 0;
    size_t curved = 0;
    for (size_t j = 0; j < n; ++j) {
        const uint32_t v = hole.vertexIds[j];
        const Vector3& p = coords.at(v);
        const Vector3 toPrev = coords.at(hole.vertexIds[(j + n - 1) % n]) - p;
        const Vector3 toNext = coords.at(hole.vertexIds[(j + 1) % n]) - p;
        Vector3 normal = toPrev.crossProduct(toNext);
        // A straight corner has no normal; rounding alone must not give it
        // one in some random direction.
        if (normal.length() <= kStraightCorner * toPrev.length() * toNext.length()) {
            normal = Vector3::zero;
        }
        normal.normalise();
        normals[j] = normal;
        bool hasDistance = false;
        float distance = 0.0f;
        for (uint32_t fi : repairMesh.vertexFaces(static_cast<uint32_t>(v))) {
            const Face& f = faces[fi];
            if (f.isDeleted() || f.shellId != hole.shellId) {
                continue;
            }
            for (int32_t w : f.vertexIds) {
                if (w == static_cast<int32_t>(v) || m_vertexMarks[static_cast<size_t>(w)]) {
                    continue;
                }
                ring.push_back(static_cast<uint32_t>(w));
                hasDistance = true;
                distance = std::max(distance, std::fabs(normal.dotProduct(coords.at(static_cast<size_t>(w)) - p)));
            }
        }
        if (hasDistance) {
            (distance < kFlatCornerDistance ? flat : curved) += 1;
        }
    }
    for (uint32_t v : hole.vertexIds) {
        m_vertexMarks[v] = 0;
    }
    std::sort(ring.begin(), ring.end());
    ring.erase(std::unique(ring.begin(), ring.end()), ring.end());
    const size_t measured = flat + curved;
    return measured > 0 && static_cast<double>(flat) <= kFlatCornerShare * static_cast<double>(measured);
}

bool ModelRepairImpl::isHoleContour(const hole_t& hole, const std::vector<uint32_t>& ring,
                                    const Vector3& meanNormal) const
{
    const float length = meanNormal.length();
    if (length <= 0.001f || hole.points.empty()) {
        return false;
    }
    const Vector3 n = meanNormal / length;
    const float angle = std::acos(std::max(-1.0f, std::min(1.0f, n.dotProduct(Vector3::unitZ))));
    Vector3 axis = n.crossProduct(Vector3::unitZ);
    if (axis.normalise() <= 0.001f) {
        axis = Vector3::unitX;
    }
    zrmesh::Matrix3 turn;
    const bool rotate = std::fabs(angle) > 1e-6f;
    if (rotate) {
        turn.fromAngleAxis(axis, angle);
    }
    auto flatten = [&](const Vector3& p) {
        Vector3 q = rotate ? turn * p : p;
        return Vector2(q.x, q.y);
    };
    // Closed by repeating the first point: without the closing edge the
    // answer would depend on where the loop happens to start.
    std::vector<Vector2> outline;
    outline.reserve(hole.points.size() + 1);
    for (const Vector3& p : hole.points) {
        outline.push_back(flatten(p));
    }
    outline.push_back(outline.front());
    LoopWinding winding(outline);
    size_t inside = 0;
    for (uint32_t v : ring) {
        inside += winding.isInside(flatten(repairMesh.coords.at(v))) ? 1 : 0;
    }
    return ring.size() - inside < inside;
}

bool ModelRepairImpl::isStitchHole(const hole_t& hole)
{
    const size_t n = hole.points.size();
    if (n < 3) {
        return false;
    }
    const std::vector<Vector3>& pts = hole.points;
    // Loop points by x, so that each edge looks only at the points within
    // its own x range.
    std::vector<uint32_t> byX(n);
    std::iota(byX.begin(), byX.end(), 0u);
    std::stable_sort(byX.begin(), byX.end(), [&](uint32_t a, uint32_t b) { return pts[a].x < pts[b].x; });
    std::vector<uint8_t> used(n, 0);
    std::vector<uint32_t> candidates;
    bool any = false;
    for (size_t i = 0; i < n; ++i) {
        const size_t i1 = (i + 1) % n;
        const Vector3& a = pts[i];
        const Vector3& b = pts[i1];
        const float tolerance = kStitchTolerance * a.distance(b);
        const float margin = 2.0f * tolerance + 1e-5f;
        const float lo = std::min(a.x, b.x) - margin;
        const float hi = std::max(a.x, b.x) + margin;
        auto first = std::lower_bound(byX.begin(), byX.end(), lo, [&](uint32_t k, float x) { return pts[k].x < x; });
        candidates.clear();
        for (auto it = first; it != byX.end() && pts[*it].x <= hi; ++it) {
            candidates.push_back(*it);
        }
        std::sort(candidates.begin(), candidates.end());
        stitchEdge_t record;
        for (uint32_t k : candidates) {
            if (k == i || k == i1 || used[k] || !Util::isPointInSegment(pts[k], a, b, tolerance)) {
                continue;
            }
            used[k] = 1;
            record.midVertexIds.push_back(static_cast<int32_t>(hole.vertexIds[k]));
        }
        if (record.midVertexIds.empty()) {
            continue;
        }
        const int32_t start = static_cast<int32_t>(hole.vertexIds[i]);
        const int32_t end = static_cast<int32_t>(hole.vertexIds[i1]);
        uint32_t edge = repairMesh.getEdgeId(repairMesh.vertexEdgeIds[static_cast<size_t>(start)], start, end);
        record.edgeId = edge == RepairMesh::kNotFound ? -1 : static_cast<int32_t>(edge);
        record.startVertexId = start;
        record.endVertexId = end;
        const bool all = record.midVertexIds.size() == n - 2;
        stitchEdges.push_back(std::move(record));
        any = true;
        if (all) {
            break;
        }
    }
    return any;
}

} // namespace zrrepair
