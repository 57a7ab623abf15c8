/*
 * Closes a hole by an advancing front: the ring of border corners shrinks, one corner at a time,
 * until three are left and a last face covers them. fillHoleAFM measures each corner's angle,
 * convexity and normal, then repeatedly takes the next candidate from getAdvanceFrontPnt. A sharp
 * corner is cut off with one face, a wider one gets a new vertex and two faces through
 * insert2face. Both routes end in updateHoleList, which edits the ring, drops the cached candidate
 * order and measures the corners around the change again. refineNewAddFace is a separate pass that
 * moves the vertices added since filling began.
 */
#include <algorithm>
#include <cmath>

#include "FillHole.h"
#include "RepairLog.h"
#include "zrmesh/Math.h"
#include "zrmesh/Plane.h"

namespace zrrepair {

using zrmesh::Vector3;

namespace {

constexpr float kSharpAngle = 1.658063f;  // 95 degrees
constexpr float kWideAngle = 2.356194f;   // 135 degrees
// About 174.8 degrees; above it genNewPnt1 no longer takes its direction from the two neighbours.
constexpr float kStraightAngle = 3.05f;
// Share of its old position a vertex keeps in a smoothing step: 0.001 puts it 99.9 percent of the
// way to the weighted mean.
constexpr float kRefineKeep = 0.001f;
constexpr int kRefinePasses = 5;

Vector3 normalised(Vector3 v)
{
    v.normalise();
    return v;
}

// The angle is unsigned, between 0 and pi, so a corner that turns by 270 degrees measures as 90.
float angleBetween(const Vector3& a, const Vector3& b)
{
    return zrmesh::Math::ACos(normalised(a).dotProduct(normalised(b)));
}

// The loop must not be empty, since the step back from end() needs a last corner. In a ring of one
// corner the result is that corner itself.
HoleLoop::iterator ringPrev(HoleLoop& loop, HoleLoop::iterator it)
{
    return it == loop.begin() ? std::prev(loop.end()) : std::prev(it);
}

HoleLoop::iterator ringNext(HoleLoop& loop, HoleLoop::iterator it)
{
    ++it;
    return it == loop.end() ? loop.begin() : it;
}

// Segments s1-s2 and t1-t2 lying in one plane cross or touch.
bool segmentsMeet(const Vector3& s1, const Vector3& s2, const Vector3& t1, const Vector3& t2)
{
    const Vector3 s = s2 - s1;
    const Vector3 t = t2 - t1;
    const Vector3 c1 = s.crossProduct(t1 - s1);
    const Vector3 c2 = s.crossProduct(t2 - s1);
    // On one line the orientations say nothing: the segments meet only
    // where their spans along it overlap. Without this, every border edge
    // in line with a side of the ear would block it.
    const float scale = s.squaredLength() * std::max(t.squaredLength(), (t1 - s1).squaredLength());
    // Relative tolerance on squared cross products: a point counts as on the line of s when the
    // sine of its angle from s1 is around 1e-6 or less, whatever the size of the model.
    const float flat = 1e-12f * scale;
    if (c1.squaredLength() <= flat && c2.squaredLength() <= flat) {
        const float len = s.squaredLength();
        // A first segment without length has no direction to measure along, and the divisions
        // below would be by zero.
        if (len <= 0.0f) {
            return false;
        }
        // Positions of t1 and t2 along s, with 0 at s1 and 1 at s2. For s from 0 to 2 and t from 3
        // to 5 they are 1.5 and 2.5; the smaller is above 1, so the spans are apart.
        const float a = s.dotProduct(t1 - s1) / len;
        const float b = s.dotProduct(t2 - s1) / len;
        return std::max(a, b) >= 0.0f && std::min(a, b) <= 1.0f;
    }
    // In one plane, cross products that point opposite ways mean the two ends lie on opposite
    // sides of the line. Both segments must split the other's ends this way, and a zero product,
    // an end lying on the line, counts as meeting.
    return c1.dotProduct(c2) <= 0.0f &&
           t.crossProduct(s1 - t1).dotProduct(t.crossProduct(s2 - t1)) <= 0.0f;
}

} // namespace

void FillHole::calAdjAngle(const _s_holeEdge& p, _s_holeEdge& c, const _s_holeEdge& n) const
{
    const Vector3& pc = position(c.vertexId);
    c.angle = angleBetween(position(p.vertexId) - pc, position(n.vertexId) - pc);
}

// The unit direction from the corner's vertex to the plain mean of its edge neighbours, border
// neighbours included. It is stored in the corner as well as returned; a vertex without edges gets
// zero.
Vector3 FillHole::getLapacianCoord(_s_holeEdge& c, const _s_holeEdge& /*p*/, const _s_holeEdge& /*n*/) const
{
    const RepairMesh& mesh = *repairMesh;
    const size_t v = static_cast<size_t>(c.vertexId);
    const Vector3& pc = position(c.vertexId);
    Vector3 sum;
    size_t count = 0;
    for (int32_t e : mesh.vertexEdgeIds[v]) {
        const Edge& edge = mesh.edges.at(static_cast<size_t>(e));
        sum += position(edge.vMin == c.vertexId ? edge.vMax : edge.vMin);
        ++count;
    }
    c.laplacian = count == 0 ? Vector3::zero : normalised(sum / static_cast<float>(count) - pc);
    return c.laplacian;
}

void FillHole::calHolePntConvex(_s_holeEdge& c, const _s_holeEdge& p, const _s_holeEdge& n) const
{
    const Vector3 lap = getLapacianCoord(c, p, n);
    const RepairMesh& mesh = *repairMesh;
    Vector3 mean;
    size_t count = 0;
    for (uint32_t f : mesh.vertexFaces(static_cast<uint32_t>(c.vertexId))) {
        const Face& face = mesh.faces.at(f);
        if (!face.isDeleted()) {
            mean += face.calNormal(mesh.coords);
            ++count;
        }
    }
    if (count > 0) {
        mean = normalised(mean / static_cast<float>(count));
    }
    // The neighbours' mean lies behind the surface, or level with it, as on a hilltop. On a flat
    // patch the product is about 0, so rounding can decide the case.
    c.convex = lap.dotProduct(mean) <= 0.0f;
}

// Reads c.angle and c.convex, so calAdjAngle and calHolePntConvex must have run for the corner
// first.
void FillHole::calVertexNormalAngleAverage(_s_holeEdge& c, const _s_holeEdge& p, const _s_holeEdge& n) const
{
    const RepairMesh& mesh = *repairMesh;
    const std::vector<uint32_t> around = mesh.vertexFaces(static_cast<uint32_t>(c.vertexId));
    Vector3 sum;
    float count = 0.0f;
    for (uint32_t f : around) {
        const Face& face = mesh.faces.at(f);
        if (!face.isDeleted()) {
            sum += face.calNormal(mesh.coords);
            count += 1.0f;
        }
    }
    // The list's size is tested, deleted faces included, not the count of live ones. With a single
    // entry the ear is left out of the normal.
    if (around.size() == 1) {
        c.normal = normalised(sum);
        return;
    }
    const Vector3& pp = position(p.vertexId);
    const Vector3& pc = position(c.vertexId);
    const Vector3& pn = position(n.vertexId);
    const Vector3 ear = normalised((pc - pp).crossProduct(pn - pc));
    if (c.convex) {
        // The ear an advancing step would add counts less the wider it is.
        const float weight = c.angle < kSharpAngle ? 1.0f : (c.angle < kWideAngle ? 0.5f : 0.1f);
        sum += ear * weight;
        count += weight;
    }
    // Dividing does not change the direction; the count matters only to tell whether there was
    // anything to average. With nothing to average the ear's own normal stands in.
    c.normal = count > 0.0f ? normalised(sum / count) : ear;
}

HoleLoop::iterator FillHole::getAdvanceFrontPnt(HoleLoop& loop)
{
    // The order holds pointers into the list's nodes. They stay valid while other corners come and
    // go, but not once their own corner is erased, so whoever erases a corner must clear the
    // order, as updateHoleList does.
    if (frontOrder.empty()) {
        for (_s_holeEdge& c : loop) {
            if (!c.done) {
                frontOrder.push_back(&c);
            }
        }
        frontCursor = 0;
        // Sharpest corner first, and the older front first among equal angles; the stable sort
        // leaves remaining ties in loop order, so the result is repeatable.
        std::stable_sort(frontOrder.begin(), frontOrder.end(), [](const _s_holeEdge* a, const _s_holeEdge* b) {
            return a->angle < b->angle || (a->angle == b->angle && a->waveId < b->waveId);
        });
    }
    if (frontOrder.empty() || frontCursor < 0 || static_cast<size_t>(frontCursor) >= frontOrder.size()) {
        return loop.end();
    }
    // The cursor moves on before the caller decides, so a corner it passes over is not offered
    // again until the order is rebuilt.
    const _s_holeEdge* next = frontOrder[static_cast<size_t>(frontCursor++)];
    // The caller needs a list position to erase at, so the corner is looked up by address; this
    // costs a walk of the loop per candidate.
    for (auto it = loop.begin(); it != loop.end(); ++it) {
        if (&*it == next) {
            return it;
        }
    }
    return loop.end();
}

Vector3 FillHole::genNewPnt1(const HoleLoop& /*loop*/, const _s_holeEdge& c, const _s_holeEdge& p,
                             const _s_holeEdge& n) const
{
    const Vector3& pw = position(c.vertexId);
    const Vector3 a = position(p.vertexId) - pw;
    const Vector3 b = position(n.vertexId) - pw;
    // The new vertex is placed at the mean length of the two border edges, which keeps new faces
    // near the size of their surroundings: edges of 2 and 4 give a distance of 3.
    const float len = (a.length() + b.length()) / 2.0f;
    // Half the sum of the two edge vectors points from the corner to the midpoint between its
    // neighbours. Near a straight angle the two cancel, which is why that case is handled apart
    // below.
    const Vector3 m = (a + b) / 2.0f;
    if (c.angle <= kStraightAngle) {
        Vector3 u = normalised(m);
        if (!c.convex) {
            u = -u;
        }
        const Vector3 tilted = normalised(c.normal + u * (0.4f * std::fabs(u.dotProduct(c.normal))));
        const Vector3 d = normalised(zrmesh::Plane(tilted, pw).projectVector(m));
        return c.convex ? pw + d * len : pw - d * len;
    }
    // Almost straight: continue the surface away from the vertex's inner
    // edges.
    const RepairMesh& mesh = *repairMesh;
    IdSpan<int32_t> edgeIds = mesh.vertexEdgeIds[static_cast<size_t>(c.vertexId)];
    // The two border edges run along the hole's rim and would blur the direction, so they are
    // found here and skipped in the sum.
    const uint32_t toP = mesh.getEdgeId(edgeIds, c.vertexId, p.vertexId);
    const uint32_t toN = mesh.getEdgeId(edgeIds, c.vertexId, n.vertexId);
    Vector3 sum;
    size_t count = 0;
    for (int32_t e : edgeIds) {
        if (static_cast<uint32_t>(e) == toP || static_cast<uint32_t>(e) == toN) {
            continue;
        }
        const Edge& edge = mesh.edges.at(static_cast<size_t>(e));
        if (!edge.hasVertex(c.vertexId)) {
            continue;
        }
        sum += position(edge.vMin == c.vertexId ? edge.vMax : edge.vMin) - pw;
        ++count;
    }
    const Vector3 e = count > 0 ? sum / static_cast<float>(count) : m;
    const Vector3 d = normalised(zrmesh::Plane(c.normal, pw).projectVector(e));
    // The inner edges lead back into the existing surface, hence the minus sign: the hole lies on
    // the other side.
    return pw - d * len;
}

bool FillHole::isProjectInvalid(const HoleLoop& loop, const _s_holeEdge& c, const _s_holeEdge& p,
                                const _s_holeEdge& n, const Vector3& point, const Vector3& normal) const
{
    const zrmesh::Plane plane(normal, point);
    // Everything is measured from point, so the zero vector stands for corner c. That holds only
    // while callers pass c's own position as point, as fillHoleAFM does.
    const Vector3 o = plane.projectVector(Vector3::zero);
    const Vector3 a = plane.projectVector(position(p.vertexId) - point);
    const Vector3 b = plane.projectVector(position(n.vertexId) - point);
    auto isCorner = [&](int32_t v) { return v == c.vertexId || v == p.vertexId || v == n.vertexId; };
    for (auto it = loop.begin(); it != loop.end(); ++it) {
        auto next = std::next(it);
        if (next == loop.end()) {
            next = loop.begin();
        }
        // Edges that share a corner with the triangle touch it by nature, and segmentsMeet counts
        // touching as meeting. In a loop p, c, n, q, r only the edge q-r is tested; in a loop of
        // four corners none is, so the test passes.
        if (isCorner(it->vertexId) || isCorner(next->vertexId)) {
            continue;
        }
        const Vector3 q = plane.projectVector(position(it->vertexId) - point);
        const Vector3 r = plane.projectVector(position(next->vertexId) - point);
        if (segmentsMeet(q, r, o, a) || segmentsMeet(q, r, o, b) || segmentsMeet(q, r, a, b)) {
            return true;
        }
    }
    return false;
}

// The rim p-w-n becomes p-k-n. Edge p-k is then carried by the first face and k-n by the second,
// so p and the new corner take those edge and face ids, while n's own edge is untouched.
void FillHole::insert2face(HoleLoop& loop, int32_t shellId, HoleLoop::iterator at, _s_holeEdge& p,
                           const _s_holeEdge& n, const Vector3& x)
{
    const _s_holeEdge& w = *at;
    const int32_t k = repairMesh->addVertex(x);
    const int32_t f1 = addNewFace(p.vertexId, w.vertexId, k, shellId, &p, true);
    const int32_t f2 = addNewFace(w.vertexId, n.vertexId, k, shellId, &*at, true);
    _s_holeEdge corner;
    corner.waveId = w.waveId + 1;
    corner.vertexId = k;
    // A span is only a view of the row, so it is taken after both faces have been added.
    IdSpan<int32_t> atK = repairMesh->vertexEdgeIds[static_cast<size_t>(k)];
    corner.edgeId = static_cast<int32_t>(repairMesh->getEdgeId(atK, k, n.vertexId));
    corner.faceId = f2;
    p.edgeId = static_cast<int32_t>(repairMesh->getEdgeId(atK, p.vertexId, k));
    p.faceId = f1;
    // Must come last: it erases the corner that w refers to.
    updateHoleList(loop, at, 1, corner);
}

void FillHole::updateHoleList(HoleLoop& loop, HoleLoop::iterator at, int32_t count, const _s_holeEdge& corner)
{
    // The front has changed shape, so corners set aside earlier may pass now and all become
    // candidates again.
    for (_s_holeEdge& c : loop) {
        c.done = false;
    }
    frontOrder.clear();
    frontCursor = 0;
    // Read before the erase, as is the position of the previous corner; erasing from a list leaves
    // the other iterators valid.
    const int32_t wave = at->waveId;
    HoleLoop::iterator s = ringPrev(loop, at);
    loop.erase(at);
    if (count > 0) {
        // When the erased corner was the first, s is the last one and the new corner goes to the
        // end of the list. As a ring the order is the same.
        loop.insert(std::next(s), corner);
    }
    if (loop.empty()) {
        return;
    }
    HoleLoop::iterator c = s;
    // Covers the previous corner, the new one if there is one, and the next: three corners after
    // an insertion, two after an ear was cut.
    for (int32_t i = 0; i < count + 2; ++i, c = ringNext(loop, c)) {
        _s_holeEdge& p = *ringPrev(loop, c);
        _s_holeEdge& n = *ringNext(loop, c);
        calAdjAngle(p, *c, n);
        calHolePntConvex(*c, p, n);
        // The new corner always gets a normal; the others only when both their neighbours are of
        // the same wave. After an insertion at wave 0 in an untouched loop, the previous corner
        // sits between waves 0 and 1 and keeps its normal.
        if (c->waveId == wave + 1 || n.waveId == p.waveId) {
            calVertexNormalAngleAverage(*c, p, n);
        }
    }
}

// The corner fields are worked out afresh here, so the loop only needs its vertices in ring order.
// A filled loop of three or more corners is left empty; a stalled one keeps the corners still
// open.
bool FillHole::fillHoleAFM(HoleLoop& loop, int32_t shellId)
{
    for (auto it = loop.begin(); it != loop.end(); ++it) {
        _s_holeEdge& p = *ringPrev(loop, it);
        _s_holeEdge& n = *ringNext(loop, it);
        it->done = false;
        calAdjAngle(p, *it, n);
        calHolePntConvex(*it, p, n);
        calVertexNormalAngleAverage(*it, p, n);
    }
    frontOrder.clear();
    frontCursor = 0;
    // Every step adds faces, sets a corner aside or moves to the next
    // candidate, but two-face steps keep the loop's size: a front that
    // circles without closing would run for ever. A filled hole needs
    // about one face per square of border edges.
    const size_t n0 = loop.size();
    // A loop of 10 corners gets 1000 + 16 * 100 = 2600 steps. The casts keep the product in 64
    // bits.
    const int64_t maxSteps =
        stepLimit > 0 ? stepLimit : 1000 + 16 * static_cast<int64_t>(n0) * static_cast<int64_t>(n0);
    // Fills the corner argument of updateHoleList when an ear is cut; with a count of 0 it is not
    // read.
    const _s_holeEdge none;
    auto earNormal = [&](const _s_holeEdge& p, const _s_holeEdge& w, const _s_holeEdge& n) {
        const Vector3& pp = position(p.vertexId);
        return normalised((position(w.vertexId) - pp).crossProduct(position(n.vertexId) - pp));
    };
    // An ear over three corners in line would be a face without area.
    auto earPasses = [&](const _s_holeEdge& p, const _s_holeEdge& w, const _s_holeEdge& n) {
        const Vector3 normal = earNormal(p, w, n);
        // The ear must not face against the corner's normal, which would fold the new face back
        // over the surface.
        return normal.squaredLength() > 0.0f && w.normal.dotProduct(normal) >= 0.0f &&
               !isProjectInvalid(loop, w, p, n, position(w.vertexId), normal);
    };
    auto stepLine = [&](int64_t counter, const _s_holeEdge& w, const _s_holeEdge& p, const _s_holeEdge& n) {
        if (debugLines) {
            ZR_LOG("cont = %d ********** vid=%d, pre=%d, next=%d ***** PrewavePntId=%d\xA3\xAC"
                   "curWaveId = %d, nextWaveId = %d\n",
                   static_cast<int>(counter), w.vertexId, p.vertexId, n.vertexId, p.waveId, w.waveId, n.waveId);
        }
    };
    for (int64_t counter = 1;; ++counter) {
        if (loop.size() <= 2) {
            return true;
        }
        if (loop.size() == 3) {
            const _s_holeEdge& first = loop.front();
            const _s_holeEdge& second = *std::next(loop.begin());
            const _s_holeEdge& last = loop.back();
            const Vector3& p0 = position(first.vertexId);
            const Vector3 normal = normalised((position(second.vertexId) - p0).crossProduct(position(last.vertexId) - p0));
            // The last face takes its side from the second corner's normal: if loop order would
            // face against it, the face is added in reverse.
            if (second.normal.dotProduct(normal) < 0.0f) {
                addNewFace(last.vertexId, second.vertexId, first.vertexId, shellId, nullptr, true);
            } else {
                addNewFace(first.vertexId, second.vertexId, last.vertexId, shellId, nullptr, true);
            }
            loop.clear();
            return true;
        }
        // Tested after the size checks, so a front brought down to three corners by its last
        // permitted step is still closed.
        if (counter > maxSteps) {
            ZR_LOG("fillHoleAFM-----stopped after %d steps, %d corners left\n", static_cast<int>(counter - 1),
                   static_cast<int>(loop.size()));
            return false;
        }
        HoleLoop::iterator at = getAdvanceFrontPnt(loop);
        if (debugLines) {
            ZR_LOG("cont = %d ********** hole size =%d addfaceSize=%d \n", static_cast<int>(counter),
                   static_cast<int>(loop.size()), static_cast<int>(newFaces.size()));
        }
        // Every candidate has been tried without a change. As a last resort any corner whose ear
        // passes is cut, whatever its angle, so a corner of 120 degrees can be closed with one
        // face here. If none passes, the front has stalled.
        if (at == loop.end()) {
            HoleLoop::iterator ear = loop.end();
            for (auto it = loop.begin(); it != loop.end(); ++it) {
                if (earPasses(*ringPrev(loop, it), *it, *ringNext(loop, it))) {
                    ear = it;
                    break;
                }
            }
            if (ear == loop.end()) {
                return false;
            }
            const _s_holeEdge& p = *ringPrev(loop, ear);
            const _s_holeEdge& n = *ringNext(loop, ear);
            stepLine(counter, *ear, p, n);
            addNewFace(p.vertexId, ear->vertexId, n.vertexId, shellId, &*ear, true);
            updateHoleList(loop, ear, 0, none);
            continue;
        }
        _s_holeEdge& w = *at;
        _s_holeEdge& p = *ringPrev(loop, at);
        _s_holeEdge& n = *ringNext(loop, at);
        if (w.angle <= kSharpAngle) {
            if (earPasses(p, w, n)) {
                stepLine(counter, w, p, n);
                addNewFace(p.vertexId, w.vertexId, n.vertexId, shellId, &w, true);
                updateHoleList(loop, at, 0, none);
            } else {
                w.done = true;
            }
            continue;
        }
        const Vector3 x = genNewPnt1(loop, w, p, n);
        const Vector3& pw = position(w.vertexId);
        const Vector3& pp = position(p.vertexId);
        const Vector3& pn = position(n.vertexId);
        // Normal of the coming face (p, w, x); n2 below is that of (w, n, x). Both are checked
        // before anything is added, so a rejected corner leaves the mesh as it was.
        const Vector3 n1 = normalised((pw - pp).crossProduct(x - pp));
        if (w.normal.dotProduct(n1) < 0.0f || isProjectInvalid(loop, w, p, n, pw, n1)) {
            w.done = true;
            continue;
        }
        const Vector3 n2 = normalised((pn - pw).crossProduct(x - pw));
        if (w.normal.dotProduct(n2) < 0.0f || isProjectInvalid(loop, w, p, n, pw, n2)) {
            w.done = true;
            continue;
        }
        // The new edge must not leave more than 135 degrees on either side: a corner of 160
        // degrees split 80 and 80 passes, split 20 and 140 does not. On failure nothing changes
        // and the next turn takes the next candidate.
        if (angleBetween(pp - pw, x - pw) <= kWideAngle && angleBetween(x - pw, pn - pw) <= kWideAngle) {
            stepLine(counter, w, p, n);
            insert2face(loop, shellId, at, p, n, x);
        }
    }
}

// Neighbours weigh in by their distance, so far ones pull more: an old vertex at distance 2 weighs
// 3, a new one at distance 4 weighs 4.
void FillHole::adjustVertPos(int32_t v, float keep)
{
    RepairMesh& mesh = *repairMesh;
    Vector3& pos = mesh.coords.at(static_cast<size_t>(v));
    Vector3 sum;
    float total = 0.0f;
    for (int32_t e : mesh.vertexEdgeIds[static_cast<size_t>(v)]) {
        const Edge& edge = mesh.edges.at(static_cast<size_t>(e));
        if (!edge.hasVertex(v)) {
            continue;
        }
        const int32_t other = edge.vMin == v ? edge.vMax : edge.vMin;
        const Vector3& q = position(other);
        const float d = (q - pos).length();
        // Vertices of the old surface pull harder.
        const float weight = other < vertexCountAtStart ? 1.5f * d : d;
        sum += q * weight;
        total += weight;
    }
    // Zero when the vertex has no edges or all its neighbours coincide with it; it then stays put
    // instead of dividing by zero.
    if (total > 0.0f) {
        // The faces at the vertex keep the measures they were made with.
        for (uint32_t f : mesh.vertexFaces(static_cast<uint32_t>(v))) {
            mesh.keepMeasures(f);
        }
        pos = (sum / total) * (1.0f - keep) + pos * keep;
    }
}

void FillHole::refineNewAddFace()
{
    for (int pass = 0; pass < kRefinePasses; ++pass) {
        // Starting at the first added vertex keeps the original surface fixed, and the clamp stops
        // a negative start from becoming a huge index. Vertices move in place, so later ones in a
        // pass already see the new positions of earlier ones.
        for (size_t v = static_cast<size_t>(std::max(0, vertexCountAtStart)); v < repairMesh->vertexCount(); ++v) {
            adjustVertPos(static_cast<int32_t>(v), kRefineKeep);
        }
    }
}

} // namespace zrrepair
