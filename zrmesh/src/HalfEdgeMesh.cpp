#include "zrmesh/HalfEdgeMesh.h"

#include <algorithm>
#include <cassert>

#include "zrmesh/Math.h"

namespace zrmesh {

HalfEdgeMesh::HalfEdgeMesh(const std::vector<Vector3>& vertices, const std::vector<uint32_t>& indices)
    : m_vertices(&vertices)
{
    const size_t vertexCount = vertices.size();
    const size_t faceCount = indices.size() / 3;

    // Count first so that every outgoing list is allocated once at its final
    // size (at least 3): millions of faces must not reallocate most lists.
    std::vector<uint32_t> counts(vertexCount, 0);
    for (size_t i = 0; i < faceCount * 3; ++i) {
        if (indices[i] < vertexCount) {
            ++counts[indices[i]];
        }
    }
    m_outgoing.resize(vertexCount);
    for (size_t v = 0; v < vertexCount; ++v) {
        m_outgoing[v].reserve(std::max<uint32_t>(3, counts[v]));
    }

    m_halfEdges.resize(faceCount * 3);
    m_facets.resize(faceCount);
    for (size_t f = 0; f < faceCount; ++f) {
        const uint32_t h = static_cast<uint32_t>(3 * f);
        const uint32_t p[3] = {indices[h], indices[h + 1], indices[h + 2]};
        if (p[0] >= vertexCount || p[1] >= vertexCount || p[2] >= vertexCount) {
            // A face naming a missing vertex enters as a removed facet: its
            // neighbours then stay open and the mesh is reported as faulty.
            for (uint32_t k = 0; k < 3; ++k) {
                m_halfEdges[h + k] = HalfEdge{none, none, static_cast<uint32_t>(f), h + (k + 1) % 3};
            }
            m_facets[f] = none;
            continue;
        }
        for (uint32_t k = 0; k < 3; ++k) {
            const uint32_t u = p[k];
            const uint32_t v = p[(k + 1) % 3];
            m_outgoing[u].push_back(h + k);
            m_halfEdges[h + k] = HalfEdge{v, none, static_cast<uint32_t>(f), h + (k + 1) % 3};
            linkPair(h + k, u, v);
        }
        m_facets[f] = h;
    }
}

void HalfEdgeMesh::linkPair(uint32_t h, uint32_t u, uint32_t v)
{
    for (uint32_t c : m_outgoing[v]) {
        HalfEdge& cand = m_halfEdges[c];
        // A half-edge is never its own opposite (a face with a repeated corner).
        if (c != h && cand.vertex == u && cand.pair == none) {
            cand.pair = h;
            m_halfEdges[h].pair = c;
            return;
        }
    }
}

uint32_t HalfEdgeMesh::startVertex(uint32_t halfEdge) const
{
    const uint32_t n1 = m_halfEdges[halfEdge].next;
    return m_halfEdges[m_halfEdges[n1].next].vertex;
}

bool HalfEdgeMesh::isClosedAndOriented() const
{
    for (const HalfEdge& he : m_halfEdges) {
        if (he.vertex != none && he.pair == none) {
            return false;
        }
    }
    for (const auto& list : m_outgoing) {
        for (size_t i = 0; i < list.size(); ++i) {
            const uint32_t to = m_halfEdges[list[i]].vertex;
            for (size_t j = i + 1; j < list.size(); ++j) {
                if (m_halfEdges[list[j]].vertex == to) {
                    return false;
                }
            }
        }
    }
    return true;
}

Vector3 HalfEdgeMesh::getFacetRawNormal(uint32_t halfEdge) const
{
    if (halfEdge >= m_halfEdges.size() || m_halfEdges[halfEdge].vertex == none) {
        return Vector3::zero;
    }
    const HalfEdge& a = m_halfEdges[halfEdge];
    const HalfEdge& b = m_halfEdges[a.next];
    const HalfEdge& c = m_halfEdges[b.next];
    const std::vector<Vector3>& V = *m_vertices;
    return Math::calculateFaceNormal(V[a.vertex], V[b.vertex], V[c.vertex]);
}

void HalfEdgeMesh::getTriIndexs(std::vector<uint32_t>& indices) const
{
    for (uint32_t first : m_facets) {
        if (first == none) {
            continue;
        }
        const HalfEdge& a = m_halfEdges[first];
        const HalfEdge& b = m_halfEdges[a.next];
        const HalfEdge& c = m_halfEdges[b.next];
        indices.push_back(a.vertex);
        indices.push_back(b.vertex);
        indices.push_back(c.vertex);
    }
}

void HalfEdgeMesh::shrinkVertexs(std::vector<Vector3>& out)
{
    const std::vector<Vector3>& V = *m_vertices;
    const size_t base = out.size();
    std::vector<uint32_t> remap(V.size(), none);
    // Gathered apart first: out may be the vector this mesh refers to.
    std::vector<Vector3> kept;
    for (size_t v = 0; v < V.size(); ++v) {
        if (!m_outgoing[v].empty()) {
            remap[v] = static_cast<uint32_t>(base + kept.size());
            kept.push_back(V[v]);
        }
    }
    for (HalfEdge& he : m_halfEdges) {
        if (he.vertex != none) {
            // A live half-edge's target is where its facet's next one starts,
            // so it always has an outgoing entry.
            assert(remap[he.vertex] != none);
            he.vertex = remap[he.vertex];
        }
    }
    // The outgoing lists move to the new numbers too, so that the structure
    // stays whole for further edits.
    std::vector<std::vector<uint32_t>> outgoing(base + kept.size());
    for (size_t v = 0; v < m_outgoing.size(); ++v) {
        if (remap[v] != none) {
            outgoing[remap[v]] = std::move(m_outgoing[v]);
        }
    }
    m_outgoing.swap(outgoing);
    out.insert(out.end(), kept.begin(), kept.end());
    m_vertices = &out;
}

int HalfEdgeMesh::addFacet(uint32_t a, uint32_t b, uint32_t& newHalfEdge, uint32_t& newFacet)
{
    const size_t count = m_halfEdges.size();
    if (a >= count || b >= count || a == b) {
        return -1;
    }
    const HalfEdge& ha = m_halfEdges[a];
    const HalfEdge& hb = m_halfEdges[b];
    if (ha.vertex == none || hb.vertex == none || ha.pair != none || hb.pair != none ||
        startVertex(b) != ha.vertex) {
        return -1;
    }
    const uint32_t p = startVertex(a);
    const uint32_t q = ha.vertex;
    const uint32_t r = hb.vertex;
    const uint32_t k = static_cast<uint32_t>(count);
    const uint32_t m = static_cast<uint32_t>(m_facets.size());

    m_halfEdges.push_back(HalfEdge{r, none, m, k + 1}); // p -> r
    m_halfEdges.push_back(HalfEdge{q, b, m, k + 2});    // r -> q, opposite b
    m_halfEdges.push_back(HalfEdge{p, a, m, k});        // q -> p, opposite a
    m_halfEdges[b].pair = k + 1;
    m_halfEdges[a].pair = k + 2;
    m_facets.push_back(k);

    // Entered in the outgoing lists like every other half-edge, so later
    // edits and shrinkVertexs see the new facet's vertices in use.
    m_outgoing[p].push_back(k);
    m_outgoing[r].push_back(k + 1);
    m_outgoing[q].push_back(k + 2);
    // The last notch of a hole closes it: p -> r meets the border r -> p.
    linkPair(k, p, r);

    newHalfEdge = k;
    newFacet = m;
    return 0;
}

uint32_t HalfEdgeMesh::removeFacet(uint32_t halfEdge)
{
    if (halfEdge >= m_halfEdges.size() || m_halfEdges[halfEdge].vertex == none) {
        return none;
    }
    const uint32_t h0 = halfEdge;
    const uint32_t h1 = m_halfEdges[h0].next;
    const uint32_t h2 = m_halfEdges[h1].next;
    const uint32_t ring[3] = {h0, h1, h2};
    // Each starts where the previous one of the facet points.
    const uint32_t starts[3] = {m_halfEdges[h2].vertex, m_halfEdges[h0].vertex, m_halfEdges[h1].vertex};

    for (int i = 0; i < 3; ++i) {
        HalfEdge& he = m_halfEdges[ring[i]];
        if (he.pair != none) {
            m_halfEdges[he.pair].pair = none;
        }
        std::vector<uint32_t>& list = m_outgoing[starts[i]];
        auto it = std::find(list.begin(), list.end(), ring[i]);
        if (it != list.end()) {
            list.erase(it);
        }
    }
    const uint32_t facet = m_halfEdges[h0].facet;
    for (uint32_t h : ring) {
        m_halfEdges[h].vertex = none;
        m_halfEdges[h].pair = none;
    }
    m_facets[facet] = none;
    return facet;
}

uint32_t HalfEdgeMesh::getPairEdge(uint32_t from, uint32_t to) const
{
    if (from >= m_outgoing.size()) {
        return none;
    }
    for (uint32_t h : m_outgoing[from]) {
        const HalfEdge& he = m_halfEdges[h];
        if (he.vertex == to && he.pair == none) {
            return h;
        }
    }
    return none;
}

} // namespace zrmesh
