#pragma once

#include <cstdint>
#include <vector>

#include "SampleGrid.h"

namespace support {

// A minimum spanning tree, measured in the XY plane, over a few front
// candidates (numbers of samples in a grid). Cutting its long edges splits
// the candidates into groups; the middle of the smallest group is where
// the next support point goes. A number listed twice is one node.
class MSTree {
public:
    struct Edge {
        int32_t from;
        int32_t to;
        // Position of the opposite edge in the edge list.
        int32_t twin;
        bool removed;
    };

    MSTree(const std::vector<int32_t>& nodes, const SampleGrid& grid);

    // Cuts the edges longer than cut (squared XY length) and sets out to
    // the node nearest the centre of the smallest group of two or more;
    // returns false and leaves out alone when no such group remains.
    bool minGroupCenter(float cut, int32_t& out);

    // Each tree edge once, as (from, to) with from the earlier node.
    std::vector<Edge> uniqueEdges() const;
    // The nodes joined to node by a tree edge, in the order added.
    std::vector<int32_t> adjacentNodes(int32_t node) const;
    const std::vector<Edge>& edges() const { return m_edges; }
    float planeDist2(int32_t a, int32_t b) const;

private:
    void prim();
    // The node's position among the distinct nodes, -1 for none.
    int32_t slotOf(int32_t node) const;

    const SampleGrid& m_grid;
    std::vector<int32_t> m_nodes;
    // Distinct nodes in first-listed order; the tree works on their slots.
    std::vector<int32_t> m_distinct;
    std::vector<Edge> m_edges;
    // Per slot, the positions of the edges leaving it.
    std::vector<std::vector<int32_t>> m_adjacency;
};

} // namespace support
