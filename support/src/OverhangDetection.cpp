// Overhang faces, ridge polylines and tip vertices of a working mesh.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numeric>

#include "zrmesh/Parallel.h"
#include "TMesh.h"

namespace support {

using zrmesh::Vector3;

namespace {

constexpr size_t kChunk = 16384;

bool finite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// body(i, out) for i in [0, count) in chunks on worker threads; the
// chunks' outputs are joined in index order.
template <class T, class Body>
std::vector<T> collectInOrder(size_t count, Body body)
{
    // Rounded up, so 40000 items make 3 chunks and the last one holds 7232. Each task writes only
    // parts[c], which needs no lock and makes the result the same however the threads are
    // scheduled.
    const size_t chunks = (count + kChunk - 1) / kChunk;
    std::vector<std::vector<T>> parts(chunks);
    zrmesh::parallelFor(chunks, [&](size_t c) {
        const size_t end = std::min(count, (c + 1) * kChunk);
        for (size_t i = c * kChunk; i < end; ++i) body(i, parts[c]);
    });
    std::vector<T> all;
    size_t total = 0;
    for (const auto& p : parts) total += p.size();
    all.reserve(total);
    for (auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Vertex id to the ridge edges ending there, in the order found; vertices
// leave it as the chaining walks them.
class EdgeMap {
public:
    // Builds a flat adjacency list by sorting the edge ends by vertex. Edges (2,5) and (5,9) give
    // m_vertices 2 5 9, m_start 0 1 3 4 and m_list 0 0 1 1, so vertex 5 has degree 3 - 1 = 2. The
    // last m_start entry closes the final slot.
    explicit EdgeMap(const std::vector<TEdge>& edges) : m_edges(edges)
    {
        std::vector<std::pair<int32_t, int32_t>> ends;
        ends.reserve(2 * edges.size());
        for (size_t e = 0; e < edges.size(); ++e) {
            ends.emplace_back(edges[e].low, int32_t(e));
            ends.emplace_back(edges[e].high, int32_t(e));
        }
        std::stable_sort(ends.begin(), ends.end(),
                         [](const std::pair<int32_t, int32_t>& a, const std::pair<int32_t, int32_t>& b) {
                             return a.first < b.first;
                         });
        for (size_t i = 0; i < ends.size(); ++i) {
            if (m_vertices.empty() || m_vertices.back() != ends[i].first) {
                m_vertices.push_back(ends[i].first);
                m_start.push_back(uint32_t(i));
            }
            m_list.push_back(ends[i].second);
        }
        m_start.push_back(uint32_t(m_list.size()));
        m_removed.assign(m_vertices.size(), 0);
        m_left = m_vertices.size();
    }

    bool empty() const { return m_left == 0; }
    // Slot of a vertex still in the map, or -1.
    int slot(int32_t v) const
    {
        auto it = std::lower_bound(m_vertices.begin(), m_vertices.end(), v);
        if (it == m_vertices.end() || *it != v) return -1;
        const int s = int(it - m_vertices.begin());
        return m_removed[s] ? -1 : s;
    }
    // Counts the edges the map was built with; removing a neighbour does not lower it, so a walk
    // cannot create new chain ends.
    size_t degree(int s) const { return m_start[s + 1] - m_start[s]; }
    int32_t edge(int s, size_t k) const { return m_list[m_start[s] + k]; }
    int32_t vertex(int s) const { return m_vertices[s]; }
    size_t slots() const { return m_vertices.size(); }
    bool removed(int s) const { return m_removed[s] != 0; }
    // Only flags the slot, so slot numbers already handed out stay valid. A second call for the
    // same vertex does nothing, which keeps m_left right when a junction turns up in several
    // lines.
    void remove(int32_t v)
    {
        const int s = slot(v);
        if (s < 0) return;
        m_removed[s] = 1;
        --m_left;
    }
    int32_t otherEnd(int32_t e, int32_t v) const { return m_edges[e].low == v ? m_edges[e].high : m_edges[e].low; }
    // The edge of a two-edge vertex that is not e.
    int32_t otherEdge(int s, int32_t e) const { return edge(s, 0) == e ? edge(s, 1) : edge(s, 0); }

private:
    const std::vector<TEdge>& m_edges;
    std::vector<int32_t> m_vertices;
    std::vector<uint32_t> m_start;
    std::vector<int32_t> m_list;
    std::vector<uint8_t> m_removed;
    size_t m_left = 0;
};

} // namespace

// Faces and ridge edges come out of one parallel pass over the faces, tips out of a second pass
// over the vertices. The ridge edges are then chained by connectEdges and the tips thinned by
// filterOverhangVertices. Earlier results are cleared first, so it can be run again.
void TMesh::findOverhang()
{
    overhangFaces.clear();
    overhangLines.clear();
    overhangVertices.clear();
    bottomZLimit = FLT_MAX;
    const bool band = param.bottomSupport;
    if (band) {
        float lowest = FLT_MAX;
        for (const Vector3& v : vertices)
            if (v.z < lowest) lowest = v.z;
        bottomZLimit = lowest + param.bottomThickness;
    }
    const float t = overhangNormalZ;

    struct FaceResult {
        int32_t overhang;
        TEdge ridge;
    };
    // Overhang faces carry ridge (-1, -1); ridge edges carry overhang -1.
    std::vector<FaceResult> found = collectInOrder<FaceResult>(size_t(faceCount), [&](size_t fi, auto& out) {
        const int32_t f = int32_t(fi);
        if (!faceUsable(f)) return;
        const Vector3& p0 = vertices[corner(f, 0)];
        const Vector3& p1 = vertices[corner(f, 1)];
        const Vector3& p2 = vertices[corner(f, 2)];
        if (!finite(p0) || !finite(p1) || !finite(p2)) return;
        if (band && p0.z > bottomZLimit && p1.z > bottomZLimit && p2.z > bottomZLimit) return;
        const Vector3& n = normals[f];
        if (n.z <= t) {
            // A face lying on the platform needs no support.
            if (double(p0.z) < 0.001 && double(p1.z) < 0.001 && double(p2.z) < 0.001) return;
            out.push_back({f, {-1, -1}});
            return;
        }
        for (int k = 0; k < 3; ++k) {
            const int32_t a = corner(f, k);
            const int32_t b = corner(f, (k + 1) % 3);
            // With consistent winding the two faces of an edge run along it in opposite
            // directions; keeping the rising one reports the edge once and stores low before high.
            if (a >= b) continue;
            const int32_t g = faceNeighbours[3 * fi + k];
            if (g < 0) continue;
            const Vector3& m = normals[g];
            if (m.z <= t) continue;
            // The sum points midway between two unit normals. With t = -0.7, normals (0.8, 0,
            // -0.6) and (-0.8, 0, -0.6) are no overhang by themselves, but their sum scaled to
            // length 1 has z = -1, so the edge is a ridge. Exactly opposite normals have no sum to
            // scale.
            const Vector3 s = n + m;
            const float len = s.length();
            const float sz = len == 0.0f ? s.z : s.z / len;
            if (!(sz < t)) continue;
            // Given outward normals, this is positive for an edge that sticks out of the solid; a
            // crease folded inwards gives a negative value and is left out.
            if ((vertices[b] - vertices[a]).dotProduct(n.crossProduct(m)) > 0.0f) out.push_back({-1, {a, b}});
        }
    });
    std::vector<TEdge> ridges;
    for (const FaceResult& r : found) {
        if (r.overhang >= 0) overhangFaces.push_back(uint32_t(r.overhang));
        else ridges.push_back(r.ridge);
    }
    if (!ridges.empty()) connectEdges(ridges);

    // A tip has to lie more than 0.0001 below each other corner of its faces, so vertices of a
    // flat underside fail. What passes may still be the floor of a pit, which the ring test at the
    // end rejects.
    overhangVertices = collectInOrder<int32_t>(size_t(vertexCount), [&](size_t vi, auto& out) {
        const int32_t c = int32_t(vi);
        const Vector3& pc = vertices[c];
        if (band && pc.z > bottomZLimit) return;
        if (faceCountOf(c) == 0) return;
        // Most vertices fail the minimum test: try it on the faces first.
        for (const int32_t* f = facesBegin(c); f != facesEnd(c); ++f)
            for (int k = 0; k < 3; ++k)
                if (corner(*f, k) == c)
                    for (int j = 1; j < 3; ++j)
                        if (!(double(pc.z) < double(vertices[corner(*f, (k + j) % 3)].z) - 0.0001)) return;
        thread_local std::vector<int32_t> around;
        vertexNeighbours(c, around);
        if (around.empty()) return;
        const size_t n = around.size();
        // A closed fan has as many faces as neighbours; an open one, such as 3 faces with 4
        // neighbours, lies on a border and is skipped.
        if (faceCountOf(c) < n) return;
        // The ring of the corners that follow c, closed back to its first.
        thread_local std::vector<Vector3> ring;
        ring.clear();
        for (const int32_t* f = facesBegin(c); f != facesEnd(c) && ring.size() < n; ++f) {
            const int k = vInnerIdx(c, *f);
            ring.push_back(vertices[corner(*f, (k + 1) % 3)]);
        }
        // Newell's sum gives the ring's normal and q its mean point. The ring (1,0,0), (0,-1,0),
        // (-1,0,0), (0,1,0) gives mz = -4, so a tip at z = -1 scores 4 and is kept; the reversed
        // ring of a pit scores -4. The sign relies on the faces being listed in turn around c.
        double mx = 0, my = 0, mz = 0, qx = 0, qy = 0, qz = 0;
        for (size_t i = 0; i < n; ++i) {
            const Vector3& a = ring[i];
            const Vector3& b = ring[(i + 1) % n];
            mx += (double(a.y) - b.y) * (double(a.z) + b.z);
            my += (double(a.z) - b.z) * (double(a.x) + b.x);
            mz += (double(a.x) - b.x) * (double(a.y) + b.y);
            qx += a.x;
            qy += a.y;
            qz += a.z;
        }
        qx /= double(n);
        qy /= double(n);
        qz /= double(n);
        if (mx * (pc.x - qx) + my * (pc.y - qy) + mz * (pc.z - qz) > 0.0) out.push_back(c);
    });
    if (!overhangVertices.empty()) filterOverhangVertices();
}

void TMesh::connectEdges(const std::vector<TEdge>& edges)
{
    EdgeMap map(edges);
    // A walk never takes more steps than there are edges.
    const size_t limit = edges.size() + 1;

    // Polylines from every junction along each of its edges.
    std::vector<int32_t> walked;
    for (size_t js = 0; js < map.slots(); ++js) {
        const int s0 = int(js);
        if (map.degree(s0) < 3) continue;
        const int32_t v = map.vertex(s0);
        for (size_t k = 0; k < map.degree(s0); ++k) {
            std::vector<int32_t> line{v};
            int32_t h = v;
            int32_t e = map.edge(s0, k);
            for (size_t step = 0; step < limit; ++step) {
                const int32_t u = map.otherEnd(e, h);
                line.push_back(u);
                const int su = map.slot(u);
                if (su < 0 || map.degree(su) == 1 || map.degree(su) >= 3 || u == line.front()) break;
                e = map.otherEdge(su, e);
                h = u;
            }
            walked.insert(walked.end(), line.begin(), line.end());
            overhangLines.push_back(std::move(line));
        }
    }
    // Waits until the junctions are done, as a vertex removed earlier would cut short a walk
    // coming from the other end.
    for (int32_t v : walked) map.remove(v);

    // Open chains and closed loops that no junction reached.
    size_t searchOne = 0;
    // Neither cursor moves back: removed slots do not return and degrees stay fixed, so a slot
    // once passed cannot qualify later.
    size_t searchAny = 0;
    while (!map.empty()) {
        int start = -1;
        for (; searchOne < map.slots(); ++searchOne)
            if (!map.removed(int(searchOne)) && map.degree(int(searchOne)) == 1) {
                start = int(searchOne);
                break;
            }
        // No chain end is left, so what remains is closed loops, and a loop may start anywhere.
        // The scan ends because the map is not empty.
        if (start < 0) {
            while (map.removed(int(searchAny))) ++searchAny;
            start = int(searchAny);
        }
        const int32_t s = map.vertex(start);
        std::vector<int32_t> line{s};
        int32_t e = map.edge(start, 0);
        // Taking the start out now makes the walk stop on its return. Edges (3,7), (7,8), (3,8)
        // give 3 7 8 3, so a loop repeats its first vertex at the end.
        map.remove(s);
        int32_t h = s;
        for (size_t step = 0; step < limit; ++step) {
            const int32_t u = map.otherEnd(e, h);
            line.push_back(u);
            const int su = map.slot(u);
            if (su < 0 || map.degree(su) == 1 || u == s || map.degree(su) < 2) {
                map.remove(u);
                break;
            }
            e = map.otherEdge(su, e);
            map.remove(u);
            h = u;
        }
        overhangLines.push_back(std::move(line));
    }
}

void TMesh::filterOverhangVertices()
{
    // Lowest first; equal heights keep their id order.
    std::vector<int32_t> order(overhangVertices);
    std::stable_sort(order.begin(), order.end(),
                     [&](int32_t a, int32_t b) { return vertices[a].z < vertices[b].z; });
    SampleGrid grid;
    std::vector<int32_t> slotOf(order.size());
    for (size_t i = 0; i < order.size(); ++i) {
        SamplePtInfo s;
        s.pos = vertices[order[i]];
        s.idx = order[i];
        slotOf[i] = grid.insert(toGridPt(s.pos), s);
    }
    size_t k = 0;
    for (size_t i = 0; i < order.size(); ++i) {
        if (grid[slotOf[i]].visited) continue;
        const Vector3 p = grid[slotOf[i]].pos;
        overhangVertices[k++] = order[i];
        grid.markVisited(slotOf[i]);
        // A dropped tip does not drop others: with a clearance of 1 and nearly level tips at x =
        // 0, 0.8 and 1.6, lowest first, 0 removes 0.8 and 1.6 stays.
        forEachNear(grid, p, tipClearance, [&](int32_t q) {
            if ((grid[q].pos - p).squaredLength() < tipClearance2) grid.markVisited(q);
        });
    }
    overhangVertices.resize(k);
}

// Reads the tips left by findOverhang, so that has to run first. Samples are only marked during
// the search and taken out together after the last tip.
void TMesh::removePtsNearLocalMinimal(SampleGrid& grid) const
{
    for (int32_t v : overhangVertices) {
        const Vector3& p = vertices[v];
        forEachNear(grid, p, tipClearance, [&](int32_t q) {
            if ((grid[q].pos - p).squaredLength() < tipClearance2) grid.markVisited(q);
        });
    }
    grid.removeVisited();
}

} // namespace support
