#pragma once

#include <cstdint>
#include <vector>

#include "zrmesh/Vector3.h"

namespace zrmesh {

// Half-edge structure over a caller's vertex and index vectors: the
// closedness test of loaded meshes, the neighbourhood of the level-plane
// search and an editable surface (remove facets, fill notches, write back).
//
// Removed half-edges and facets keep their slots (marked `none`), so
// indices stay valid across edits.
class HalfEdgeMesh {
public:
    static constexpr uint32_t none = 0xFFFFFFFFu;

    struct HalfEdge {
        uint32_t vertex; // the vertex it points to; none when removed
        uint32_t pair;   // opposite half-edge of the neighbour; none at a border
        uint32_t facet;
        uint32_t next; // next half-edge of the same facet
    };

    // The vertex vector is not copied: it must outlive this object.
    // indices holds three per face, counter-clockwise seen from outside.
    HalfEdgeMesh(const std::vector<Vector3>& vertices, const std::vector<uint32_t>& indices);

    HalfEdgeMesh(const HalfEdgeMesh&) = delete;
    HalfEdgeMesh& operator=(const HalfEdgeMesh&) = delete;

    // Every live half-edge has a pair and no vertex has two outgoing
    // half-edges to the same vertex (which catches edges shared by four
    // faces even when all of them found a pair).
    bool isClosedAndOriented() const;

    // (Pb - Pa) x (Pc - Pa) for the vertices the half-edge, its next and
    // the next's next point to; twice the facet's area in length.
    Vector3 getFacetRawNormal(uint32_t halfEdge) const;

    // Appends three indices per live facet, in facet order, starting at the
    // vertex the facet's first half-edge points to: a face (P0, P1, P2)
    // comes out as (P1, P2, P0).
    void getTriIndexs(std::vector<uint32_t>& indices) const;

    // Appends to out the vertices that live facets still use and renumbers
    // the half-edges to them; this mesh then refers to out, which must
    // therefore outlive it.
    void shrinkVertexs(std::vector<Vector3>& out);

    // Fills the notch between two consecutive border half-edges a (p -> q)
    // and b (q -> r) with the facet (p, r, q). Returns 0 and the new facet's
    // first half-edge and index, or -1 (nothing changed) when a and b are
    // not live, unpaired and consecutive.
    int addFacet(uint32_t a, uint32_t b, uint32_t& newHalfEdge, uint32_t& newFacet);

    // Removes the facet of the given half-edge; its neighbours' half-edges
    // become border half-edges. Returns the facet index, or none when the
    // half-edge does not exist or is already removed.
    uint32_t removeFacet(uint32_t halfEdge);

    // The first unpaired half-edge from `from` to `to`; none when there is
    // no such border half-edge.
    uint32_t getPairEdge(uint32_t from, uint32_t to) const;

    const std::vector<Vector3>& vertices() const { return *m_vertices; }
    const std::vector<HalfEdge>& halfEdges() const { return m_halfEdges; }
    // First half-edge of each facet; none for a removed facet.
    const std::vector<uint32_t>& facets() const { return m_facets; }
    // The half-edges starting at a vertex, in the order they were created.
    const std::vector<uint32_t>& outgoing(uint32_t vertex) const { return m_outgoing[vertex]; }

private:
    // The vertex a half-edge starts at: where the facet's previous one points.
    uint32_t startVertex(uint32_t halfEdge) const;
    // Looks for an unpaired half-edge from v to u to pair with h (u -> v).
    void linkPair(uint32_t h, uint32_t u, uint32_t v);

    const std::vector<Vector3>* m_vertices;
    std::vector<std::vector<uint32_t>> m_outgoing;
    std::vector<HalfEdge> m_halfEdges;
    std::vector<uint32_t> m_facets;
};

} // namespace zrmesh
