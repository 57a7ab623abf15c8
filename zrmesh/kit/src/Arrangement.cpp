/*
 * Combines two solids into the mesh of a boolean mode in two stages, one run once per pair and one
 * per mode. build cuts the nearby faces of each solid into a patch, has corefine split both
 * patches along their common curves, has classify give every component a Side, and lets
 * matchCurves tie the curve vertices together. result only reads that state: it writes far faces
 * and kept components with shared vertex numbers, then checks the seams. It needs a build that
 * returned Ok, and takeRoom helps only when called before it.
 */
#include "Arrangement.h"

#include <algorithm>
#include <array>
#include <deque>
#include <functional>
#include <mutex>
#include <unordered_map>

#include "FaceShape.h"
#include "Parallel.h"
#include "RayCast.h"
#include "Solid.h"

namespace ivkit {

namespace {

// True settles the question, since a point outside every shell's box cannot be inside the solid.
// False settles nothing: the point may still be outside, and classify goes on to cast rays.
bool outsideOf(const Solid& solid, const Vec3& p)
{
    if (solid.box.outside(p)) {
        return true;
    }
    for (const Box& b : solid.shellBox) {
        if (!b.outside(p)) {
            return false;
        }
    }
    return true;
}

// A point inside the triangle. A coordinate shared by all three corners is
// kept exactly, so that a face in an axis plane yields a point on it.
Vec3 innerPoint(const Vec3& a, const Vec3& b, const Vec3& c)
{
    Vec3 p;
    for (int i = 0; i < 3; ++i) {
        // The mean alone can drift off the plane: three corners at x = 0.1 sum to slightly more
        // than 0.3 in doubles, and a third of that is no longer 0.1.
        p[i] = (a[i] == b[i] && b[i] == c[i]) ? a[i] : (a[i] + b[i] + c[i]) / 3.0;
    }
    return p;
}

// One row of the mode table. farA and farB carry over the faces that never entered a patch.
// reverseB is applied only to B's patch faces, not to its far faces, so a row that sets both farB
// and reverseB would also need emitFar to flip its triangles.
struct ModeRule {
    bool farA;
    bool farB;
    bool reverseB;
    bool keepA[4];
    bool keepB[4];
};

// Which pieces each mode keeps, indexed by Side (outside, inside, on the
// same way, on the opposite way). Where the surfaces lie on each other,
// one copy of the shared surface survives, or none.
bool ruleFor(ivbool3d::boolean_mode mode, ModeRule& rule)
{
    switch (mode) {
    // Two boxes stacked on a common face meet there on opposite ways, so both copies go and the
    // boxes become one body. Faces lying the same way are kept from A alone.
    case ivbool3d::BOOLEAN_UNION:
        rule = ModeRule{true, true, false, {true, false, true, false}, {true, false, false, false}};
        return true;
    // No far faces are needed here, because what lies away from the other operand cannot bound the
    // common volume.
    case ivbool3d::BOOLEAN_INTERSECTION:
        rule = ModeRule{false, false, false, {false, true, true, false}, {false, true, false, false}};
        return true;
    // B's inside pieces become the walls of the hollow, hence turned round. A face of A that B
    // merely rests against lies on the opposite way and must stay.
    case ivbool3d::BOOLEAN_DIFFERENCE:
        rule = ModeRule{true, false, true, {true, false, false, true}, {false, true, false, false}};
        return true;
    // The same choice from A as for the difference, but with nothing from B, so the cut is left
    // open.
    case ivbool3d::BOOLEAN_TRIM:
        rule = ModeRule{true, false, false, {true, false, false, true}, {false, false, false, false}};
        return true;
    }
    return false;
}

// Hands out result vertex numbers on first use.
class ResultPoints {
public:
    explicit ResultPoints(std::vector<ivbool3d::Point3f>& out) : m_out(out) {}

    // slots maps a source vertex to its result number, with kNone for not yet used. Identity goes
    // by index and not by position, so two vertices that become equal when narrowed to float still
    // stay separate. A new number is the current size of the output, which keeps it in step with
    // points that emitFar adds directly.
    uint32_t get(std::vector<uint32_t>& slots, uint32_t i, const Vec3& p)
    {
        if (slots[i] == kNone) {
            slots[i] = static_cast<uint32_t>(m_out.size());
            m_out.push_back(ivbool3d::Point3f{static_cast<float>(p[0]), static_cast<float>(p[1]),
                                              static_cast<float>(p[2])});
        }
        return slots[i];
    }

private:
    std::vector<ivbool3d::Point3f>& m_out;
};

// Lists the faces piece by piece, each next to one listed before it, as the
// corefinement wants them; faces keep their order where they can.
void orderByNeighbours(std::vector<uint32_t>& tris)
{
    const size_t faces = tris.size() / 3;
    std::unordered_map<uint64_t, uint32_t> edgeFace;
    edgeFace.reserve(3 * faces);
    for (uint32_t f = 0; f < faces; ++f) {
        for (int k = 0; k < 3; ++k) {
            // The key is the directed edge, start vertex in the upper half and end vertex in the
            // lower. Should two faces run the same edge the same way, emplace keeps the first.
            edgeFace.emplace((static_cast<uint64_t>(tris[3 * f + k]) << 32) | tris[3 * f + (k + 1) % 3], f);
        }
    }
    std::vector<uint32_t> ordered;
    ordered.reserve(tris.size());
    std::vector<uint8_t> placed(faces, 0);
    std::deque<uint32_t> queue;
    // Each pass of this loop that finds an unplaced face starts a new connected piece.
    for (uint32_t start = 0; start < faces; ++start) {
        if (placed[start]) {
            continue;
        }
        placed[start] = 1;
        queue.push_back(start);
        while (!queue.empty()) {
            const uint32_t f = queue.front();
            queue.pop_front();
            for (int k = 0; k < 3; ++k) {
                ordered.push_back(tris[3 * f + k]);
                // A neighbour runs the shared edge the other way: face (5, 7, 9) is filed under 5
                // to 7, so the face across that edge is found under 7 to 5.
                auto it = edgeFace.find((static_cast<uint64_t>(tris[3 * f + (k + 1) % 3]) << 32) | tris[3 * f + k]);
                if (it != edgeFace.end() && !placed[it->second]) {
                    placed[it->second] = 1;
                    queue.push_back(it->second);
                }
            }
        }
    }
    tris.swap(ordered);
}

} // namespace

// The order of steps is fixed: corefine needs both patches cut, classify reads the near flags and
// the corefined patch of the other part, and matchCurves needs the meetPoint tables that corefine
// fills.
Arrangement::Status Arrangement::build(const Solid& a, const Solid& b)
{
    m_a = Part();
    m_b = Part();
    m_a.solid = &a;
    m_b.solid = &b;
    // A zero-area face the patches cannot lose would stop the corefinement
    // as a self-intersection.
    if (!cutPatch(m_a, b) || !cutPatch(m_b, a)) {
        return Status::SelfIntersecting;
    }
    // A large result's memory is touched while the patches are corefined
    // and sorted; most of it is the far faces, carried over.
    const size_t estimate = 3 * (a.faceCount() + b.faceCount() + 4 * (m_a.patch.tris.size() + m_b.patch.tris.size()) / 3);
    constexpr size_t kLarge = 1u << 20;
    if (estimate >= kLarge) {
        const size_t pointEstimate = a.points.size() + b.points.size() + m_a.patch.points.size() + m_b.patch.points.size();
        // The sizes are captured by value because the job may outlast this call. It writes to
        // members through this, so the arrangement must stay where it is, and the two room vectors
        // untouched, until takeRoom has waited.
        m_room = std::make_unique<zrmesh::OnTheSide>([this, estimate, pointEstimate] {
            zrmesh::makeRoom(m_roomTris, estimate);
            zrmesh::makeRoom(m_roomPoints, pointEstimate);
        });
    }
    bool touching = false;
    switch (corefine(m_a.patch, m_b.patch, touching)) {
    case CorefineStatus::Ok:
        break;
    case CorefineStatus::SelfIntersecting:
        return Status::SelfIntersecting;
    case CorefineStatus::Failed:
        return Status::Failed;
    }
    if (!classify(m_a, m_b) || !classify(m_b, m_a)) {
        return Status::Failed;
    }
    matchCurves();
    // Overlap means shared volume, not mere contact: pieces on the opposite way do not count,
    // since boxes stacked face to face have none in common. Either operand may lie wholly within
    // the other, so Inside is looked for on both.
    m_overlap = std::any_of(m_a.componentSide.begin(), m_a.componentSide.end(),
                            [](Side s) { return s == Side::Inside || s == Side::OnSame; }) ||
                std::any_of(m_b.componentSide.begin(), m_b.componentSide.end(),
                            [](Side s) { return s == Side::Inside; });
    return Status::Ok;
}

// Marks the faces whose boxes meet a shell of the other solid, widens that set until the patch is
// fit for corefinement, then copies it with its own vertex numbers. near, nearFaces and
// patchOrigin stay behind as the link back to the solid, which result uses to join the patch to
// the far faces.
bool Arrangement::cutPatch(Part& part, const Solid& other)
{
    const Solid& s = *part.solid;
    const auto faces = static_cast<uint32_t>(s.faceCount());
    // One byte per face lets threads write neighbouring entries at once; packed bits would race.
    std::vector<uint8_t>& near = part.near;
    near.assign(faces, 0);
    parallelFor(faces, [&](size_t begin, size_t end) {
        for (size_t f = begin; f < end; ++f) {
            Box fb;
            for (int k = 0; k < 3; ++k) {
                fb.add(s.points[s.tris[3 * f + k]]);
            }
            if (!fb.meets(other.box)) {
                continue;
            }
            for (const Box& shell : other.shellBox) {
                if (fb.meets(shell)) {
                    near[f] = 1;
                    break;
                }
            }
        }
    });
    std::vector<uint32_t> nearFaces;
    for (uint32_t f = 0; f < faces; ++f) {
        if (near[f]) {
            nearFaces.push_back(f);
        }
    }
    // The corners of vertex v stand in cornersOf from cornerStart[v] up to cornerStart[v + 1], and
    // a corner divided by three is its face, so corner 17 belongs to face 5. The return value says
    // whether anything new came in, which drives the loop below.
    auto takeFacesAround = [&](uint32_t v) {
        bool grown = false;
        for (uint32_t i = s.cornerStart[v]; i < s.cornerStart[v + 1]; ++i) {
            const uint32_t g = s.cornersOf[i] / 3;
            if (!near[g]) {
                near[g] = 1;
                nearFaces.push_back(g);
                grown = true;
            }
        }
        return grown;
    };
    // Zero-area faces are mended inside the patch, which needs every face
    // around their corners: take those in, and look at what came in too.
    bool zeroArea = false;
    // nearFaces grows inside this loop, so it is walked by index with the size read afresh;
    // iterators would be invalidated. t points into the solid's own list and stays valid.
    for (size_t i = 0; i < nearFaces.size(); ++i) {
        const uint32_t* t = s.tris.data() + 3 * nearFaces[i];
        if (faceShape(s.points[t[0]], s.points[t[1]], s.points[t[2]]).kind != zrmesh::FaceShape::Proper) {
            zeroArea = true;
            for (int k = 0; k < 3; ++k) {
                takeFacesAround(t[k]);
            }
        }
    }
    // A vertex whose near faces form two or more separate fans would appear
    // twice in the patch, where the fans would seem to touch: take in all of
    // its faces until every vertex has one fan.
    std::vector<uint8_t> gaps(s.points.size(), 0);
    std::vector<uint32_t> touched;
    for (bool grown = true; grown;) {
        grown = false;
        touched.clear();
        for (uint32_t f : nearFaces) {
            for (uint32_t c = 3 * f; c < 3 * f + 3; ++c) {
                // Counts the edges that start at v and have a far face across them. Each separate
                // fan has one such edge and a full ring has none, so a count of two or more means
                // several fans. It stops at 2, which is all that matters and cannot overflow the
                // byte.
                if (!near[s.neighbourFace(c)]) {
                    uint32_t v = s.tris[c];
                    if (gaps[v] == 0) {
                        touched.push_back(v);
                    }
                    gaps[v] = static_cast<uint8_t>(std::min(gaps[v] + 1, 2));
                }
            }
        }
        for (uint32_t v : touched) {
            if (gaps[v] >= 2) {
                // The call must come first: with grown on the left, the short circuit would skip
                // the remaining vertices once one had grown. Added faces can split fans at other
                // vertices, hence another pass, and the loop ends because near only ever gains
                // faces.
                grown = takeFacesAround(v) || grown;
            }
            // Clearing just the touched entries spares a sweep over all points in each pass.
            gaps[v] = 0;
        }
    }
    // Faces taken in late were appended at the end; sorting makes the patch order depend on the
    // set alone.
    std::sort(nearFaces.begin(), nearFaces.end());
    part.nearFaces = nearFaces;
    // Faces go into the patch piece by piece, each next to one before it.
    std::vector<uint32_t> local(s.points.size(), kNone);
    std::vector<uint8_t> placed(faces, 0);
    std::deque<uint32_t> queue;
    for (uint32_t start : nearFaces) {
        if (placed[start]) {
            continue;
        }
        placed[start] = 1;
        queue.push_back(start);
        while (!queue.empty()) {
            uint32_t f = queue.front();
            queue.pop_front();
            for (int k = 0; k < 3; ++k) {
                uint32_t v = s.tris[3 * f + k];
                // The two pushes belong together: patchOrigin is indexed by patch point number.
                // Corefinement keeps these first numbers, so the size of patchOrigin later
                // separates the solid's vertices from the new ones.
                if (local[v] == kNone) {
                    local[v] = static_cast<uint32_t>(part.patch.points.size());
                    part.patch.points.push_back(s.points[v]);
                    part.patchOrigin.push_back(v);
                }
                part.patch.tris.push_back(local[v]);
                uint32_t g = s.neighbourFace(3 * f + k);
                if (near[g] && !placed[g]) {
                    placed[g] = 1;
                    queue.push_back(g);
                }
            }
        }
    }
    if (!zeroArea) {
        return true;
    }
    const std::vector<Vec3>& points = part.patch.points;
    // Mending rewrites triangles but not points, so patchOrigin still holds. The solid's
    // neighbourFace no longer describes the changed faces, which is why the order is rebuilt from
    // the patch's own edges.
    const bool mended = zrmesh::mendZeroAreaFaces(part.patch.tris, [&](uint32_t a, uint32_t b, uint32_t c) {
        return faceShape(points[a], points[b], points[c]);
    });
    orderByNeighbours(part.patch.tris);
    return mended;
}

// Components end at the intersection curves, so one conclusive sample decides a whole component.
// Far box vertices are tried first because they are cheap, then rays. False means that some
// component stayed undecided after all tries.
bool Arrangement::classify(Part& part, const Part& other)
{
    const Patch& patch = part.patch;
    const uint32_t count = patch.componentCount;
    // The Outside set here is the answer for components settled by the box test, which sets only
    // decided.
    part.componentSide.assign(count, Side::Outside);
    std::vector<uint8_t> decided(count, 0);
    const size_t faces = patch.tris.size() / 3;
    // A point on an intersection curve lies on the other surface, and a
    // rounded one may fall just outside its box: it tells nothing.
    for (size_t f = 0; f < faces; ++f) {
        uint32_t comp = patch.faceComponent[f];
        for (int k = 0; k < 3 && !decided[comp]; ++k) {
            const uint32_t v = patch.tris[3 * f + k];
            decided[comp] = !patch.onCurve[v] && outsideOf(*other.solid, patch.points[v]) ? 1 : 0;
        }
    }
    // The rest is asked by rays, from the largest faces of each piece first.
    constexpr int kTries = 4;
    std::vector<std::array<uint32_t, kTries>> candidates(count);
    std::vector<std::array<double, kTries>> areas(count);
    for (uint32_t c = 0; c < count; ++c) {
        candidates[c].fill(kNone);
        areas[c].fill(0.0);
    }
    for (size_t f = 0; f < faces; ++f) {
        uint32_t comp = patch.faceComponent[f];
        if (decided[comp]) {
            continue;
        }
        FaceAxis fa = faceAxis(patch.points[patch.tris[3 * f]], patch.points[patch.tris[3 * f + 1]],
                               patch.points[patch.tris[3 * f + 2]]);
        // Such a face is no candidate for a ray. A component made up of nothing else stays
        // undecided unless the box test has settled it.
        if (fa.sign == 0) {
            continue;
        }
        for (int slot = 0; slot < kTries; ++slot) {
            // Keeps the candidates sorted by falling area: with 9, 5, 2 and an empty slot, a new 6
            // goes to slot 1 and gives 9, 6, 5, 2. On equal areas the earlier face stays ahead.
            if (candidates[comp][slot] == kNone || fa.area2 > areas[comp][slot]) {
                for (int j = kTries - 1; j > slot; --j) {
                    candidates[comp][j] = candidates[comp][j - 1];
                    areas[comp][j] = areas[comp][j - 1];
                }
                candidates[comp][slot] = static_cast<uint32_t>(f);
                areas[comp][slot] = fa.area2;
                break;
            }
        }
    }
    // The far faces of the solid and its corefined patch together make up the other surface once.
    // Without the skip list a near face would be met in both sets, and one crossing counted as two
    // would turn inside into outside.
    TriangleSet sets[2];
    sets[0].points = other.solid->points.data();
    sets[0].tris = other.solid->tris.data();
    sets[0].count = other.solid->faceCount();
    sets[0].skip = other.near.data();
    sets[1].points = other.patch.points.data();
    sets[1].tris = other.patch.tris.data();
    sets[1].count = other.patch.tris.size() / 3;
    for (int round = 0; round < kTries; ++round) {
        std::vector<RayQuery> queries;
        std::vector<uint32_t> queryComp;
        for (uint32_t c = 0; c < count; ++c) {
            uint32_t f = candidates[c][round];
            if (decided[c] || f == kNone) {
                continue;
            }
            const Vec3* corner[3] = {&patch.points[patch.tris[3 * f]], &patch.points[patch.tris[3 * f + 1]],
                                     &patch.points[patch.tris[3 * f + 2]]};
            RayQuery q;
            q.origin = innerPoint(*corner[0], *corner[1], *corner[2]);
            q.axis = faceAxis(*corner[0], *corner[1], *corner[2]).axis;
            // These point into patch.points, which must not change before castRays returns.
            for (int k = 0; k < 3; ++k) {
                q.face[k] = corner[k];
            }
            queries.push_back(q);
            queryComp.push_back(c);
        }
        // Slots fill from the front, so when no undecided component has a candidate in this round,
        // none will have one in a later round.
        if (queries.empty()) {
            break;
        }
        castRays(sets, 2, queries.data(), queries.size());
        for (size_t i = 0; i < queries.size(); ++i) {
            const RayQuery& q = queries[i];
            Side& side = part.componentSide[queryComp[i]];
            // A sample lying on the other surface is decided by direction, before any counting.
            // Otherwise parity decides: 3 crossings mean inside, 2 mean outside. An ambiguous ray
            // decides nothing, and the component's next largest face is tried in the next round.
            if (q.on != 0) {
                side = q.on > 0 ? Side::OnSame : Side::OnOpposite;
            } else if (!q.ambiguous) {
                side = (q.crossings % 2 == 1) ? Side::Inside : Side::Outside;
            } else {
                continue;
            }
            decided[queryComp[i]] = 1;
        }
    }
    return std::all_of(decided.begin(), decided.end(), [](uint8_t d) { return d != 0; });
}

// Both meetPoint tables are indexed by the same node number. If node 4 is vertex 12 in A and
// vertex 30 in B, then m_bToA[30] becomes 12. When the surfaces do not touch, the tables are empty
// and nothing is paired.
void Arrangement::matchCurves()
{
    m_bToA.assign(m_b.patch.points.size(), kNone);
    const std::vector<uint32_t>& inA = m_a.patch.meetPoint;
    const std::vector<uint32_t>& inB = m_b.patch.meetPoint;
    for (size_t node = 0; node < inA.size() && node < inB.size(); ++node) {
        if (inA[node] != kNone && inB[node] != kNone) {
            m_bToA[inB[node]] = inA[node];
        }
    }
}

void Arrangement::takeRoom(std::vector<ivbool3d::Point3f>& points, std::vector<uint32_t>& tris)
{
    if (!m_room) {
        return;
    }
    // The job writes the vectors about to be swapped, so it must finish first. result clears what
    // it is given, which keeps the capacity gained here.
    m_room->wait();
    m_room.reset();
    points.swap(m_roomPoints);
    tris.swap(m_roomTris);
}

// Writes A's far faces, A's patch, B's far faces and B's patch, in that order. After a false
// return the vectors may hold a partial mesh and are not to be used.
bool Arrangement::result(ivbool3d::boolean_mode mode, std::vector<ivbool3d::Point3f>& points,
                         std::vector<uint32_t>& tris) const
{
    points.clear();
    tris.clear();
    ModeRule rule{};
    if (!ruleFor(mode, rule)) {
        return false;
    }
    if ((mode == ivbool3d::BOOLEAN_INTERSECTION || mode == ivbool3d::BOOLEAN_TRIM) && !m_overlap) {
        return false;
    }
    ResultPoints out(points);
    const Solid& sa = *m_a.solid;
    const Solid& sb = *m_b.solid;
    std::vector<uint32_t> idA(sa.points.size(), kNone);
    std::vector<uint32_t> idB(sb.points.size(), kNone);
    std::vector<uint32_t> idPatchA(m_a.patch.points.size(), kNone);
    std::vector<uint32_t> idPatchB(m_b.patch.points.size(), kNone);

    // A patch vertex the patch started with is the solid's own vertex, so the
    // patch joins the far faces seamlessly.
    auto patchVertex = [&](const Part& part, std::vector<uint32_t>& solidIds, std::vector<uint32_t>& patchIds,
                           uint32_t v) {
        // With 40 entries in patchOrigin, patch vertex 12 is shared with the far faces through
        // solidIds, while vertex 45 was added by the corefinement and is numbered through
        // patchIds.
        if (v < part.patchOrigin.size()) {
            uint32_t sv = part.patchOrigin[v];
            return out.get(solidIds, sv, part.solid->points[sv]);
        }
        return out.get(patchIds, v, part.patch.points[v]);
    };
    // The faces away from the other operand, in order, their vertices
    // numbered on first use as one pass over them would: on several threads,
    // each vertex's first corner is found, then each range of faces counts
    // what it adds, then writes it at its place.
    auto emitFar = [&](const Part& part, std::vector<uint32_t>& solidIds) {
        const FaceList& all = part.solid->tris;
        const std::vector<uint8_t>& near = part.near;
        const std::vector<Vec3>& from = part.solid->points;
        std::vector<uint32_t> first(from.size(), kNone);
        parallelFor(near.size(), [&](size_t begin, size_t end) {
            for (size_t f = begin; f < end; ++f) {
                if (near[f]) {
                    continue;
                }
                for (auto c = static_cast<uint32_t>(3 * f); c < 3 * f + 3; ++c) {
                    uint32_t* slot = &first[all[c]];
                    uint32_t seen = __atomic_load_n(slot, __ATOMIC_RELAXED);
                    // An atomic minimum: a failed exchange reloads seen, so the loop stops once a
                    // smaller corner is stored. Relaxed order is enough, as the values are used
                    // only after this pass.
                    while (c < seen && !__atomic_compare_exchange_n(slot, &seen, c, true, __ATOMIC_RELAXED,
                                                                   __ATOMIC_RELAXED)) {
                    }
                }
            }
        });
        struct Range {
            size_t begin, faces, points;
        };
        std::mutex counting;
        std::vector<Range> ranges;
        parallelFor(near.size(), [&](size_t begin, size_t end) {
            Range r{begin, 0, 0};
            for (size_t f = begin; f < end; ++f) {
                if (!near[f]) {
                    ++r.faces;
                    for (auto c = static_cast<uint32_t>(3 * f); c < 3 * f + 3; ++c) {
                        r.points += first[all[c]] == c ? 1 : 0;
                    }
                }
            }
            std::lock_guard<std::mutex> lock(counting);
            ranges.push_back(r);
        });
        // Ranges are recorded in whatever order the threads finish; the running sums below need
        // them in face order. Ranges of 10 and 7 faces then start writing at faces 0 and 10.
        std::sort(ranges.begin(), ranges.end(), [](const Range& x, const Range& y) { return x.begin < y.begin; });
        std::vector<size_t> faceAt(ranges.size()), pointAt(ranges.size());
        size_t faceCount = tris.size() / 3, pointCount = points.size();
        for (size_t i = 0; i < ranges.size(); ++i) {
            faceAt[i] = faceCount;
            pointAt[i] = pointCount;
            faceCount += ranges[i].faces;
            pointCount += ranges[i].points;
        }
        points.resize(pointCount);
        tris.resize(3 * faceCount);
        // Relies on parallelFor cutting the same size into the same ranges in every pass. Other
        // cuts would pick offsets that belong to different faces.
        auto rangeOf = [&](size_t begin) {
            return static_cast<size_t>(std::lower_bound(ranges.begin(), ranges.end(), begin,
                                                        [](const Range& r, size_t b) { return r.begin < b; }) -
                                       ranges.begin());
        };
        parallelFor(near.size(), [&](size_t begin, size_t end) {
            size_t id = pointAt[rangeOf(begin)];
            for (size_t f = begin; f < end; ++f) {
                if (!near[f]) {
                    for (auto c = static_cast<uint32_t>(3 * f); c < 3 * f + 3; ++c) {
                        // Only the recorded first corner writes, so each vertex has a single
                        // writer.
                        if (first[all[c]] == c) {
                            const Vec3& p = from[all[c]];
                            solidIds[all[c]] = static_cast<uint32_t>(id);
                            points[id++] = ivbool3d::Point3f{static_cast<float>(p[0]), static_cast<float>(p[1]),
                                                             static_cast<float>(p[2])};
                        }
                    }
                }
            }
        });
        // A separate pass, because a face may use a vertex whose first corner, and so whose
        // number, comes from another range.
        parallelFor(near.size(), [&](size_t begin, size_t end) {
            size_t at = 3 * faceAt[rangeOf(begin)];
            for (size_t f = begin; f < end; ++f) {
                if (!near[f]) {
                    for (size_t c = 3 * f; c < 3 * f + 3; ++c) {
                        tris[at++] = solidIds[all[c]];
                    }
                }
            }
        });
    };

    // Far faces go before the same solid's patch, since emitFar assigns numbers without looking
    // for existing ones; the patch then finds them in idA.
    if (rule.farA) {
        emitFar(m_a, idA);
    }
    const size_t patchAFrom = tris.size();
    const Patch& pa = m_a.patch;
    for (size_t f = 0; f < pa.tris.size() / 3; ++f) {
        if (rule.keepA[static_cast<int>(m_a.componentSide[pa.faceComponent[f]])]) {
            for (int k = 0; k < 3; ++k) {
                tris.push_back(patchVertex(m_a, idA, idPatchA, pa.tris[3 * f + k]));
            }
        }
    }
    const size_t patchATo = tris.size();
    if (rule.farB) {
        emitFar(m_b, idB);
    }
    const size_t patchBFrom = tris.size();
    const Patch& pb = m_b.patch;
    for (size_t f = 0; f < pb.tris.size() / 3; ++f) {
        if (!rule.keepB[static_cast<int>(m_b.componentSide[pb.faceComponent[f]])]) {
            continue;
        }
        uint32_t corner[3];
        for (int k = 0; k < 3; ++k) {
            uint32_t v = pb.tris[3 * f + k];
            // B's vertices on a curve take A's result number, so the two surfaces share vertices
            // there even if their coordinates were rounded differently.
            corner[k] = m_bToA[v] != kNone ? patchVertex(m_a, idA, idPatchA, m_bToA[v])
                                            : patchVertex(m_b, idB, idPatchB, v);
        }
        tris.push_back(corner[0]);
        tris.push_back(rule.reverseB ? corner[2] : corner[1]);
        tris.push_back(rule.reverseB ? corner[1] : corner[2]);
    }
    if (tris.empty()) {
        return false;
    }
    // The seams must close: each edge of a face out of a patch, and each
    // edge of a kept far face along a patch, has one face running it the
    // other way. Points of the two surfaces that rounding put at one place
    // can leave a seam open; the mode then fails rather than hand out a
    // mesh with a hole.
    if (mode == ivbool3d::BOOLEAN_TRIM) {
        return true;
    }
    std::vector<uint64_t> seam;
    auto add = [&](uint32_t u, uint32_t v) { seam.push_back((static_cast<uint64_t>(u) << 32) | v); };
    for (const auto& range : {std::make_pair(patchAFrom, patchATo), std::make_pair(patchBFrom, tris.size())}) {
        for (size_t f = range.first; f < range.second; f += 3) {
            add(tris[f], tris[f + 1]);
            add(tris[f + 1], tris[f + 2]);
            add(tris[f + 2], tris[f]);
        }
    }
    auto addFarSide = [&](const Part& part, const std::vector<uint32_t>& ids) {
        const Solid& s = *part.solid;
        for (uint32_t f : part.nearFaces) {
            for (uint32_t c = 3 * f; c < 3 * f + 3; ++c) {
                if (!part.near[s.neighbourFace(c)]) {
                    // Adds the edge as the far face runs it, from the next corner back to c. The
                    // next corner wraps within the face: after 14 comes 12. Both ends have
                    // numbers, because emitFar has already written that far face.
                    add(ids[s.tris[c % 3 == 2 ? c - 2 : c + 1]], ids[s.tris[c]]);
                }
            }
        }
    };
    if (rule.farA) {
        addFarSide(m_a, idA);
    }
    if (rule.farB) {
        addFarSide(m_b, idB);
    }
    std::sort(seam.begin(), seam.end());
    for (size_t i = 0; i < seam.size(); ++i) {
        const uint64_t back = (seam[i] << 32) | (seam[i] >> 32);
        // Sorting puts equal edges side by side and allows the binary search. Edge 3 to 8 must
        // occur once and 8 to 3 must exist: a repeat means two faces run the edge the same way,
        // and a missing partner means a gap.
        if ((i + 1 < seam.size() && seam[i + 1] == seam[i]) || !std::binary_search(seam.begin(), seam.end(), back)) {
            return false;
        }
    }
    return true;
}

} // namespace ivkit
