/*
 * Turns an open scan into a body with a flat base. makeBase() places the vertices, builds a
 * half-edge structure over them, finds the rims, drops the short ones, optionally smooths the
 * rest, and then extends each rim vertically to a common height and caps it. The loops passed
 * between the steps hold half-edge indices into m_mesh, so they are valid only with the structure
 * they were found in. The other public helper measures how much of a placed mesh rests flat.
 */
#include "graph/DentalMakeBase.h"

#include <algorithm>
#include <cassert>
#include <cfloat>

#include <zrmesh/GluPoly2Tri.h>

#include "graph/DentalOptimize.h"
#include "graph/PublicFunc.h"

namespace graph {

using zrmesh::HalfEdgeMesh;
using zrmesh::Vector3;

namespace {

constexpr uint32_t kNone = HalfEdgeMesh::none;

// Sums of tetrahedron volumes against the origin and of their centroid
// heights weighted by them.
struct WeightedHeight {
    // Starting just above zero keeps mean() from dividing by zero; with nothing added it returns
    // 0.
    float weight = FLT_EPSILON;
    float height = 0.0f;

    void add(const Vector3& p, const Vector3& q, const Vector3& r)
    {
        const float w = PublicFunc::calcTetraVolume(Vector3::zero, p, q, r);
        if (w > FLT_EPSILON) {
            weight += w;
            // The fourth corner is the origin with height 0, so the sum is divided by 4: corners
            // at 4, 8 and 12 have their centroid at 6.
            height += w * (p.z + q.z + r.z) / 4.0f;
        }
    }
    float mean() const { return height / weight; }
};

} // namespace

DentalMakeBase::DentalMakeBase() = default;
DentalMakeBase::~DentalMakeBase() = default;

// Returns false when no rim of sufficient length is found. The result mesh, centre and direction
// are then untouched, while smallHolesRemoved is already set.
bool DentalMakeBase::makeBase(const zrmesh::PlacedMesh& source, const DentalBaseParam& param,
                              std::shared_ptr<zrmesh::Mesh>& result, Vector3& centre, Vector3& direction,
                              bool& smallHolesRemoved)
{
    // The old structure refers to m_work: it goes first.
    m_mesh.reset();
    const zrmesh::Mesh& mesh = *source.first;
    m_work.resize(mesh.m_vertices.size());
    for (size_t i = 0; i < m_work.size(); ++i) {
        m_work[i] = source.second * mesh.m_vertices[i];
    }
    m_mesh = std::make_unique<HalfEdgeMesh>(m_work, mesh.m_indices);

    if (param.smooth) {
        // Fragments go before the search, because their borders would otherwise be found as rims
        // and given bases of their own.
        DentalOptimize::removeIsolatedFacets(*m_mesh);
    }
    std::vector<Loop> loops = findHoles();
    smallHolesRemoved = removeSmallHoles(loops, kMinRimPerimeter);
    if (loops.empty()) {
        return false;
    }
    if (param.smooth) {
        // Smoothing adds facets and rewrites the loops, so it has to come before the mesh is
        // copied into the result.
        for (Loop& loop : loops) {
            DentalOptimize::smoothConcaveEdges(*m_mesh, loop);
            DentalOptimize::smoothXySharpEdges(*m_mesh, loop);
        }
    }
    // addBase() looks rim vertices up in this list by the indices the half-edges hold, so it is
    // filled first and the rings are appended behind.
    m_mesh->shrinkVertexs(result->m_vertices);
    m_mesh->getTriIndexs(result->m_indices);

    bool up = false;
    // 1 puts the base on top, 0 lets the shape decide, and other values put it below.
    if (param.holePosition == 1) {
        up = true;
    } else if (param.holePosition == 0) {
        up = getHoleDirection(loops);
    }
    float lowest, highest;
    calcRangeZ(m_work, lowest, highest);
    // The base clears the whole scan, not just the rim. With heights from 2 to 30 and param.height
    // 5, it lies at 35 when up and at -3 when down.
    const float z = up ? highest + param.height : lowest - param.height;
    // The ring and cap vertices come after the scan's; the centre is taken
    // from the rims before they are appended to.
    centre = getBaseCenter(loops, z);
    for (const Loop& loop : loops) {
        addBase(loop, z, result->m_vertices, result->m_indices);
    }
    direction = up ? Vector3(0.0f, 0.0f, 1.0f) : Vector3(0.0f, 0.0f, -1.0f);
    return true;
}

std::vector<DentalMakeBase::Loop> DentalMakeBase::findHoles() const
{
    std::vector<Loop> loops;
    const auto& he = m_mesh->halfEdges();
    std::vector<char> visited(he.size(), 0);
    for (uint32_t h = 0; h < he.size(); ++h) {
        // A rim starts at a half-edge that is in use, has no pair and was not walked before.
        if (he[h].vertex == kNone || he[h].pair != kNone || visited[h]) {
            continue;
        }
        Loop loop = findHole(h, visited);
        if (loop.size() >= 3) {
            loops.push_back(std::move(loop));
        }
    }
    return loops;
}

DentalMakeBase::Loop DentalMakeBase::findHole(uint32_t start, std::vector<char>& visited) const
{
    const auto& he = m_mesh->halfEdges();
    // A half-edge stores only its end vertex. Two steps on, the triangle's last half-edge ends
    // where this one starts, and that is where the rim must close: for 5 → 8 → 9 → 5, stop is 5.
    const uint32_t stop = he[he[he[start].next].next].vertex;
    Loop loop;
    uint32_t h = start;
    for (;;) {
        loop.push_back(h);
        visited[h] = 1;
        if (he[h].vertex == stop) {
            return loop;
        }
        h = findNextHoleEdge(he[h].vertex, visited);
        if (h == kNone) {
            // A dead end gives an empty loop, which findHoles() drops. Its half-edges stay marked,
            // so they are not tried as a start again.
            return Loop();
        }
    }
}

// Where two rims touch at a vertex, the first unvisited border half-edge leaving it is taken.
uint32_t DentalMakeBase::findNextHoleEdge(uint32_t vertex, const std::vector<char>& visited) const
{
    const auto& he = m_mesh->halfEdges();
    for (uint32_t h : m_mesh->outgoing(vertex)) {
        if (he[h].vertex != kNone && he[h].pair == kNone && !visited[h]) {
            return h;
        }
    }
    return kNone;
}

bool DentalMakeBase::removeSmallHoles(std::vector<Loop>& loops, float minimum) const
{
    const size_t before = loops.size();
    std::vector<Loop> kept;
    kept.reserve(before);
    for (Loop& loop : loops) {
        // A dropped rim only leaves the list. Its hole stays open in the mesh, which is what the
        // returned flag tells the caller.
        if (DentalOptimize::loopPerimeter(*m_mesh, loop) >= minimum) {
            kept.push_back(std::move(loop));
        }
    }
    loops.swap(kept);
    return loops.size() != before;
}

// Compares the volume-weighted mean height of the openings with that of the surface, both measured
// against the origin; the base goes up when the openings lie higher.
bool DentalMakeBase::getHoleDirection(const std::vector<Loop>& loops) const
{
    const auto& he = m_mesh->halfEdges();
    const std::vector<Vector3>& V = m_mesh->vertices();
    WeightedHeight surface;
    for (uint32_t first : m_mesh->facets()) {
        if (first == kNone) {
            continue;
        }
        const uint32_t second = he[first].next;
        surface.add(V[he[first].vertex], V[he[second].vertex], V[he[he[second].next].vertex]);
    }
    WeightedHeight openings;
    for (const Loop& loop : loops) {
        const size_t n = loop.size();
        if (n == 2 || n == 0) {
            continue;
        }
        auto at = [&](size_t k) -> const Vector3& { return V[he[loop[k % n]].vertex]; };
        size_t j = 0;
        do {
            openings.add(at(j), at(j + 1), at(j + 2));
            j += 2;
        } while (j + 2 < n);
    }
    return openings.mean() > surface.mean();
}

void DentalMakeBase::addBase(const Loop& loop, float z, std::vector<Vector3>& vertices,
                             std::vector<uint32_t>& indices) const
{
    const auto& he = m_mesh->halfEdges();
    const size_t n = loop.size();
    // Ring vertex k gets index base + k and stands straight above or below rim vertex k.
    const uint32_t base = static_cast<uint32_t>(vertices.size());
    std::vector<double> ring;
    ring.reserve(3 * n);
    for (size_t k = 0; k < n; ++k) {
        // By value: vertices may be the list the rim's vertices live in.
        const Vector3 p = vertices[he[loop[k]].vertex];
        vertices.emplace_back(p.x, p.y, z);
        ring.push_back(p.x);
        ring.push_back(p.y);
        ring.push_back(z);
    }
    indices.reserve(indices.size() + 6 * n);
    for (size_t k = 0; k < n; ++k) {
        const size_t b = k == 0 ? n - 1 : k - 1;
        const uint32_t rimB = he[loop[b]].vertex;
        const uint32_t rimK = he[loop[k]].vertex;
        // Two triangles fill the wall between one rim edge and its ring edge; for k = 0 the edge
        // runs from the last rim vertex. The second triangle uses the rim edge from K back to B,
        // against the half-edge that runs from B to K, so the winding agrees with the scan's
        // facets.
        indices.insert(indices.end(), {base + uint32_t(b), base + uint32_t(k), rimB});
        indices.insert(indices.end(), {rimB, base + uint32_t(k), rimK});
    }

    // A failure leaves a cap of whatever triangles came back.
    zrmesh::GluPoly2Tri tess(zrmesh::GluPoly2Tri::windingOdd);
    std::vector<double> created;
    std::vector<int32_t> tris;
    const int32_t count = static_cast<int32_t>(n);
    tess.getIndex(ring.data(), count, {count}, created, tris);
    for (size_t i = 0; i + 2 < created.size(); i += 3) {
        // Vertices made by the tessellator follow the ring directly, because its triangle indices
        // count on past the n ring points and are offset by the same base.
        vertices.emplace_back(float(created[i]), float(created[i + 1]), float(created[i + 2]));
    }
    for (size_t t = 0; t + 2 < tris.size(); t += 3) {
        // Swapping the last two corners turns the triangle round: the wall already uses the ring
        // edges in loop direction.
        indices.insert(indices.end(), {base + uint32_t(tris[t]), base + uint32_t(tris[t + 2]),
                                       base + uint32_t(tris[t + 1])});
    }
}

// Adds up the area of facets that lie within kFlatTolerance of the lowest point and face almost
// straight down. A missing or empty mesh gives 0.
float DentalMakeBase::flatBottomArea(const zrmesh::PlacedMesh& placed)
{
    const std::shared_ptr<zrmesh::Mesh>& mesh = placed.first;
    if (!mesh || mesh->m_vertices.empty()) {
        return 0.0f;
    }
    std::vector<Vector3> v(mesh->m_vertices.size());
    float lowest = FLT_MAX;
    for (size_t i = 0; i < v.size(); ++i) {
        v[i] = placed.second * mesh->m_vertices[i];
        lowest = std::min(lowest, v[i].z);
    }
    const float top = lowest + kFlatTolerance;
    double area = 0.0;
    const std::vector<uint32_t>& ix = mesh->m_indices;
    for (size_t f = 0; f + 2 < ix.size(); f += 3) {
        const Vector3& a = v[ix[f]];
        const Vector3& b = v[ix[f + 1]];
        const Vector3& c = v[ix[f + 2]];
        if (a.z > top || b.z > top || c.z > top) {
            continue;
        }
        const Vector3 n = (b - a).crossProduct(c - a);
        const float twice = n.length();
        // The cross product's length is twice the area, and -n.z over it is the cosine of the
        // angle to straight down. Legs of 4 and 3 facing down give n.z = -12, cosine 1 and area 6.
        // A degenerate facet is skipped before the division.
        if (twice > 0.0f && -n.z / twice >= kFlatAngleCos) {
            area += 0.5 * twice;
        }
    }
    return static_cast<float>(area);
}

// For an empty list lowest stays above highest.
void DentalMakeBase::calcRangeZ(const std::vector<Vector3>& vertices, float& lowest, float& highest)
{
    lowest = FLT_MAX;
    highest = -FLT_MAX;
    for (const Vector3& v : vertices) {
        lowest = std::min(lowest, v.z);
        highest = std::max(highest, v.z);
    }
}

Vector3 DentalMakeBase::getBaseCenter(const std::vector<Loop>& loops, float z) const
{
    const auto& he = m_mesh->halfEdges();
    const std::vector<Vector3>& V = m_mesh->vertices();
    Vector3 sum;
    float scaler = 0.0f;
    for (const Loop& loop : loops) {
        for (uint32_t h : loop) {
            // Each rim vertex counts the same, so a finely divided rim pulls the centre towards
            // itself. At least one non-empty loop is required.
            sum += V[he[h].vertex];
            scaler += 1.0f;
        }
    }
    assert(scaler != 0.0f);
    Vector3 centre = sum / scaler;
    centre.z = z;
    return centre;
}

} // namespace graph
