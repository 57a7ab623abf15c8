/*
 * Cleans a scan's border before a base is attached. It removes fragments that are tiny beside the
 * largest piece, and it smooths a rim by laying facets across corners between consecutive border
 * half-edges. bridgeCorners() does the latter greedily, lowest score first, and replaces the
 * caller's loop with the shortened one. The two smoothing methods differ only in the score: one
 * favours narrow notches, the other small volumes at corners that look sharp from above.
 */
#include "graph/DentalOptimize.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <map>

#include <zrmesh/Math.h>

#include "graph/PublicFunc.h"

namespace graph {

using zrmesh::HalfEdgeMesh;
using zrmesh::Vector3;

namespace {

constexpr uint32_t kNone = HalfEdgeMesh::none;
// The largest float sorts behind usable scores, so a forbidden corner at the front of the queue
// means that no other can be bridged.
constexpr float kForbidden = FLT_MAX;

// Rounding pushes the cosine of nearly parallel unit vectors past 1; an
// unclamped arccos gives NaN, which would pass every "above" test.
float angleOfCosine(float c)
{
    return std::acos(std::min(1.0f, std::max(-1.0f, c))) * zrmesh::Math::rad2Deg;
}

// Angle between two directions; 0 when either has no length.
float angleBetween(const Vector3& u, const Vector3& v)
{
    const float len = u.length() * v.length();
    // The negated test also catches a NaN length.
    if (!(len > 0.0f)) {
        return 0.0f;
    }
    return angleOfCosine(u.dotProduct(v) / len);
}

// Two consecutive border half-edges a and b: x is where a starts, y where a ends and b starts, z
// where b ends.
struct Corner {
    Vector3 x, y, z;
};

const Vector3& target(const HalfEdgeMesh& mesh, uint32_t h)
{
    return mesh.vertices()[mesh.halfEdges()[h].vertex];
}

uint32_t nextOf(const HalfEdgeMesh& mesh, uint32_t h) { return mesh.halfEdges()[h].next; }

// Half-edges store their end only. In a triangle the one two steps on ends where h starts.
uint32_t startVertex(const HalfEdgeMesh& mesh, uint32_t h)
{
    return mesh.halfEdges()[nextOf(mesh, nextOf(mesh, h))].vertex;
}

Corner cornerOf(const HalfEdgeMesh& mesh, uint32_t a, uint32_t b)
{
    return Corner{mesh.vertices()[startVertex(mesh, a)], target(mesh, a), target(mesh, b)};
}

// Visits the half-edges leaving Y from next(a) around to b; stops early at
// another rim. Returns false when b was not reached. The step count is
// bounded so that a broken structure cannot spin forever.
template <class Visit>
bool walkFan(const HalfEdgeMesh& mesh, uint32_t a, uint32_t b, Visit visit)
{
    const auto& he = mesh.halfEdges();
    uint32_t h = he[a].next;
    for (size_t steps = 0; steps <= he.size(); ++steps) {
        visit(h);
        if (h == b) {
            return true;
        }
        const uint32_t twin = he[h].pair;
        if (twin == kNone) {
            return false;
        }
        // The twin arrives at Y, so the half-edge after it leaves Y again, one facet further
        // round.
        h = he[twin].next;
    }
    return false;
}

// A corner that cannot be bridged at all: the loop would stop being a
// simple border (the new edge X -> Z would pair with an existing border
// half-edge Z -> X, or X and Z are one vertex).
bool unbridgeable(const HalfEdgeMesh& mesh, uint32_t a, uint32_t b)
{
    const uint32_t x = startVertex(mesh, a);
    const uint32_t z = mesh.halfEdges()[b].vertex;
    return x == z || mesh.getPairEdge(z, x) != kNone;
}

// The loop being smoothed, in loop order and in score order at once.
// Equal scores keep the order they entered in; a changed score keeps its
// place while it still lies between its neighbours, else it goes after all
// entries of the same score.
class BridgeQueue {
public:
    using Order = std::multimap<float, size_t>;

    explicit BridgeQueue(size_t n) : m_halfEdge(n), m_prev(n), m_next(n), m_place(n), m_count(n) {}

    // Positions are entered once each, in rising order, before the queue is used; the links close
    // into a ring from the start.
    void enter(size_t i, uint32_t halfEdge, float score)
    {
        const size_t n = m_halfEdge.size();
        m_halfEdge[i] = halfEdge;
        m_prev[i] = (i + n - 1) % n;
        m_next[i] = (i + 1) % n;
        // Entered in loop order: the multimap puts equal keys last.
        m_place[i] = m_order.emplace(score, i);
    }

    void rescore(size_t i, float score)
    {
        Order::iterator it = m_place[i];
        // Taken before the node is extracted, and used as the hint that puts it back in the same
        // place. Among three entries scored 2, rescoring the middle one to 2 keeps it in the
        // middle, where a plain insert would put it last.
        Order::iterator after = std::next(it);
        const bool fitsBefore = it == m_order.begin() || std::prev(it)->first <= score;
        const bool fitsAfter = after == m_order.end() || score <= after->first;
        auto node = m_order.extract(it);
        node.key() = score;
        m_place[i] = (fitsBefore && fitsAfter) ? m_order.insert(after, std::move(node))
                                               : m_order.insert(std::move(node));
    }

    void remove(size_t i)
    {
        // The entry's iterator is dead after this, so a removed position must not be rescored or
        // removed again. Its neighbours are linked to each other.
        m_order.erase(m_place[i]);
        m_next[m_prev[i]] = m_next[i];
        m_prev[m_next[i]] = m_prev[i];
        --m_count;
    }

    size_t count() const { return m_count; }
    const Order::value_type& best() const { return *m_order.begin(); }
    size_t prev(size_t i) const { return m_prev[i]; }
    size_t next(size_t i) const { return m_next[i]; }
    uint32_t halfEdge(size_t i) const { return m_halfEdge[i]; }
    void setHalfEdge(size_t i, uint32_t h) { m_halfEdge[i] = h; }

    // The half-edges left, in loop order from the lowest position left.
    DentalOptimize::Loop loop() const
    {
        DentalOptimize::Loop out;
        out.reserve(m_count);
        // Needs at least one entry left. The score order says nothing about loop order, hence the
        // search for the lowest position.
        const size_t first = std::min_element(m_order.begin(), m_order.end(), [](const auto& l, const auto& r) {
                                 return l.second < r.second;
                             })->second;
        size_t i = first;
        do {
            out.push_back(m_halfEdge[i]);
            i = m_next[i];
        } while (i != first);
        return out;
    }

private:
    Order m_order;
    std::vector<uint32_t> m_halfEdge;
    std::vector<size_t> m_prev;
    std::vector<size_t> m_next;
    std::vector<Order::iterator> m_place;
    size_t m_count;
};

template <class Score>
void bridgeCorners(HalfEdgeMesh& mesh, DentalOptimize::Loop& loop, Score score)
{
    const size_t n = loop.size();
    // Each bridge replaces two border edges by one, so starting from four leaves at least a
    // triangle.
    if (n < 4) {
        return;
    }
    auto scoreOf = [&](uint32_t a, uint32_t b) { return unbridgeable(mesh, a, b) ? kForbidden : score(a, b); };

    BridgeQueue queue(n);
    for (size_t i = 0; i < n; ++i) {
        // Position i stands for the corner between half-edge i - 1 and half-edge i, with position
        // 0 reaching back to the last one.
        queue.enter(i, loop[i], scoreOf(loop[(i + n - 1) % n], loop[i]));
    }
    while (queue.count() >= 4) {
        const auto& [bestScore, cur] = queue.best();
        if (bestScore == kForbidden) {
            break;
        }
        // bestScore and cur refer into the queue's entry, which remove() destroys, so the position
        // is copied first.
        const size_t c = cur;
        const size_t prev = queue.prev(c);
        const size_t beforePrev = queue.prev(prev);
        const size_t next = queue.next(c);
        uint32_t bridge = kNone, facet = kNone;
        if (mesh.addFacet(queue.halfEdge(prev), queue.halfEdge(c), bridge, facet) != 0) {
            // Not a pair of consecutive border half-edges any more: never again.
            queue.rescore(c, kForbidden);
            continue;
        }
        queue.remove(c);
        // The bridge runs from X to Z and takes the place of the half-edge before the corner. Only
        // the corners at its two ends change: bridging position 3 of 6 rescores positions 2 and 4.
        queue.setHalfEdge(prev, bridge);
        queue.rescore(prev, scoreOf(queue.halfEdge(beforePrev), bridge));
        queue.rescore(next, scoreOf(bridge, queue.halfEdge(next)));
    }
    loop = queue.loop();
}

} // namespace

// Groups facets that hang together across shared edges, with one half-edge standing for each
// facet. The search starts from border half-edges only, so a closed piece without a border appears
// in no part.
std::vector<DentalOptimize::Part> DentalOptimize::getFacetParts(const HalfEdgeMesh& mesh)
{
    const auto& he = mesh.halfEdges();
    std::vector<Part> parts;
    std::vector<char> marked(mesh.facets().size(), 0);
    std::vector<uint32_t> stack;
    for (uint32_t h = 0; h < he.size(); ++h) {
        if (he[h].vertex == kNone || he[h].pair != kNone || marked[he[h].facet]) {
            continue;
        }
        Part part;
        // Marking when pushed, not when popped, keeps a facet from entering the stack twice.
        marked[he[h].facet] = 1;
        stack.push_back(h);
        while (!stack.empty()) {
            const uint32_t g = stack.back();
            stack.pop_back();
            const uint32_t g1 = he[g].next;
            const uint32_t g2 = he[g1].next;
            // The side g itself needs no look: it is either the border the search started from or
            // the edge it came in through.
            for (uint32_t side : {g1, g2}) {
                const uint32_t twin = he[side].pair;
                if (twin != kNone && !marked[he[twin].facet]) {
                    marked[he[twin].facet] = 1;
                    stack.push_back(twin);
                }
            }
            part.push_back(g);
        }
        parts.push_back(std::move(part));
    }
    return parts;
}

void DentalOptimize::removeIsolatedFacets(HalfEdgeMesh& mesh)
{
    const std::vector<Part> parts = getFacetParts(mesh);
    if (parts.size() < 2) {
        return;
    }
    std::vector<float> areas(parts.size(), 0.0f);
    for (size_t i = 0; i < parts.size(); ++i) {
        for (uint32_t h : parts[i]) {
            areas[i] += 0.5f * mesh.getFacetRawNormal(h).length();
        }
    }
    const float largest = *std::max_element(areas.begin(), areas.end());
    for (size_t i = 0; i < parts.size(); ++i) {
        // Parts under one hundredth of the largest area go. With a largest part of 500, one of 4.9
        // is removed and one of exactly 5 stays.
        if (areas[i] * 100.0f < largest) {
            for (uint32_t h : parts[i]) {
                mesh.removeFacet(h);
            }
        }
    }
}

// Judges the new facet X, Z, Y against the existing facet at a (side true) or at b. It gives the
// angle between their normals, the new facet's angle at X or Z, and a volume that tells how far
// the bridge leaves the existing facet's plane.
void DentalOptimize::estimateFacets(const HalfEdgeMesh& mesh, uint32_t a, uint32_t b, bool side, float& dihedral,
                                    float& cornerAngle, float& volume)
{
    const Corner k = cornerOf(mesh, a, b);
    const Vector3 n = (k.y - k.x).crossProduct(k.y - k.z);
    Vector3 m = mesh.getFacetRawNormal(side ? a : b);
    const float lengths = n.length() * m.length();
    // A facet without area has no direction; the forbidden value exceeds both callers' limits, so
    // the corner is refused.
    dihedral = lengths > 0.0f ? angleOfCosine(m.dotProduct(n) / lengths) : kForbidden;
    m.normalise();
    Vector3 p;
    if (side) {
        cornerAngle = angleBetween(k.y - k.x, k.z - k.x);
        // Drops the far point onto the plane through Y, which needs m at unit length. With Y at
        // the origin, m = (0, 0, 1) and Z = (2, 1, 3), p is (2, 1, 0). If the point already lies
        // in the plane, the volume is 0.
        p = k.z - m * (k.z - k.y).dotProduct(m);
    } else {
        cornerAngle = angleBetween(k.x - k.z, k.y - k.z);
        p = k.x - m * (k.x - k.y).dotProduct(m);
    }
    volume = PublicFunc::calcTetraVolume(k.y, k.z, k.x, p);
}

// Used for concave edges: both neighbours must continue rather smoothly, slivers are refused, and
// the volume must stay under the limit. What passes is ranked by the open angle, narrowest first.
float DentalOptimize::estimateFacets(const HalfEdgeMesh& mesh, uint32_t a, uint32_t b, float volumeLimit)
{
    float dihedralA, cornerA, volumeA, dihedralB, cornerB, volumeB;
    estimateFacets(mesh, a, b, true, dihedralA, cornerA, volumeA);
    estimateFacets(mesh, a, b, false, dihedralB, cornerB, volumeB);
    if (dihedralA > 45.0f || dihedralB > 45.0f || cornerA < 2.5f || cornerB < 2.5f || volumeA >= volumeLimit ||
        volumeB >= volumeLimit) {
        return kForbidden;
    }
    return getEdgeAngle(mesh, a, b);
}

// Accepts much steeper folds than the other scorer, but only at corners under 180 degrees in space
// and under 90 seen from above. The score is the volume the bridge adds.
float DentalOptimize::estimateFacets(const HalfEdgeMesh& mesh, uint32_t a, uint32_t b)
{
    float dihedralA, cornerA, volumeA, dihedralB, cornerB, volumeB;
    estimateFacets(mesh, a, b, true, dihedralA, cornerA, volumeA);
    estimateFacets(mesh, a, b, false, dihedralB, cornerB, volumeB);
    if (dihedralA > 135.0f || dihedralB > 135.0f || cornerA < 1.0f || cornerB < 1.0f ||
        getEdgeAngle(mesh, a, b) >= 180.0f || getEdgeXyAngle(mesh, a, b) >= 90.0f || isInsideOutFacets(mesh, a, b)) {
        return kForbidden;
    }
    const float score = volumeA + volumeB;
    // NaN compares false with everything and would break the queue's ordering.
    return std::isfinite(score) ? score : kForbidden;
}

float DentalOptimize::getEdgeAngle(const HalfEdgeMesh& mesh, uint32_t a, uint32_t b)
{
    const Vector3 y = target(mesh, a);
    Vector3 spoke = mesh.vertices()[startVertex(mesh, a)];
    float sum = 0.0f;
    const bool reached = walkFan(mesh, a, b, [&](uint32_t h) {
        const Vector3& end = target(mesh, h);
        sum += angleBetween(spoke - y, end - y);
        spoke = end;
    });
    // The facet angles around Y are summed, and what is missing to 360 is the open side. A sum of
    // 300 leaves a notch of 60, a straight flat border 180. The absolute value covers saddles,
    // whose sum exceeds 360; an interrupted fan gets 360 and so ranks low.
    return reached ? std::fabs(360.0f - sum) : 360.0f;
}

float DentalOptimize::getEdgeXyAngle(const HalfEdgeMesh& mesh, uint32_t a, uint32_t b)
{
    const Corner k = cornerOf(mesh, a, b);
    Vector3 u = k.x - k.y, v = k.z - k.y;
    u.z = 0.0f;
    v.z = 0.0f;
    // No direction seen from above: not a sharp corner.
    if (!(u.length() * v.length() > 0.0f)) {
        // This value fails the caller's test for under 90 degrees, so the corner is left alone.
        return 180.0f;
    }
    return angleBetween(u, v);
}

bool DentalOptimize::isInsideOutFacets(const HalfEdgeMesh& mesh, uint32_t a, uint32_t b)
{
    const Corner k = cornerOf(mesh, a, b);
    Vector3 normals = (k.z - k.x).crossProduct(k.y - k.x);
    Vector3 points = k.x;
    float count = 1.0f;
    walkFan(mesh, a, b, [&](uint32_t h) {
        normals += mesh.getFacetRawNormal(h);
        points += target(mesh, h);
        count += 1.0f;
    });
    const Vector3 centroid = points / count;
    // Raw normals are as long as twice the facet's area, so large facets weigh more. The sum
    // includes the new facet, and the result is true when the mean of X and the fan's end points
    // lies ahead of Y along it.
    return normals.dotProduct(centroid - k.y) > 0.0f;
}

void DentalOptimize::smoothConcaveEdges(HalfEdgeMesh& mesh, Loop& loop)
{
    if (loop.size() < 4) {
        return;
    }
    // The typical edge length sets the volume limit, with the edge count held between 50 and 1000.
    // A perimeter of 100 with 200 edges gives 0.5 and a limit of 0.125; with 20 edges, 50 is used,
    // giving 2 and a limit of 8.
    const float edges = static_cast<float>(std::min<size_t>(1000, std::max<size_t>(50, loop.size())));
    const float mean = loopPerimeter(mesh, loop) / edges;
    const float limit = mean * mean * mean;
    bridgeCorners(mesh, loop, [&](uint32_t a, uint32_t b) { return estimateFacets(mesh, a, b, limit); });
}

void DentalOptimize::smoothXySharpEdges(HalfEdgeMesh& mesh, Loop& loop)
{
    bridgeCorners(mesh, loop, [&](uint32_t a, uint32_t b) { return estimateFacets(mesh, a, b); });
}

float DentalOptimize::loopPerimeter(const HalfEdgeMesh& mesh, const Loop& loop)
{
    float sum = 0.0f;
    for (size_t i = 0; i < loop.size(); ++i) {
        // Distances run between the ends of successive half-edges, and the last one wraps to the
        // first, closing the loop. An empty loop gives 0.
        sum += target(mesh, loop[i]).distance(target(mesh, loop[(i + 1) % loop.size()]));
    }
    return sum;
}

} // namespace graph
