#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "Edge.h"
#include "EdgeNode.h"

namespace zrrepair {

// The boundary edges of one shell as an undirected graph: one node per
// boundary vertex, in the order the vertices are first met, each with its
// list of graph edges in insertion order. Every graph edge is stored once in
// the list of each of its ends.
class BoundaryGraph {
public:
    // The edges' ends are vertex ids below vertexCount; std::out_of_range
    // otherwise.
    BoundaryGraph(const std::vector<Edge>& edges, const std::vector<uint32_t>& boundaryEdges, size_t vertexCount);
    BoundaryGraph(const BoundaryGraph&) = delete;
    BoundaryGraph& operator=(const BoundaryGraph&) = delete;
    BoundaryGraph(BoundaryGraph&&) = default;

    size_t nodeCount() const { return m_vertex.size(); }
    int32_t vertexOf(int32_t node) const { return m_vertex[static_cast<size_t>(node)]; }
    // The first entry of the node's list; null for a node without entries.
    const EdgeNode* firstEntry(int32_t node) const { return m_head[static_cast<size_t>(node)]; }

    // Appends the closed loops, as vertex ids: each runs from the node after
    // its start node round to the start node. A loop is found from its node
    // that comes first in node order, along that node's first free entry.
    void searchLoops(std::vector<std::vector<uint32_t>>& loops);

private:
    struct Frame {
        int32_t node;
        EdgeNode* cursor;
    };

    using NodeMap = std::unordered_map<int32_t, int32_t>;
    int32_t addNode(int32_t vertex, NodeMap& nodeOf, size_t vertexCount);
    EdgeNode* append(int32_t from, int32_t to, uint32_t edgeId);
    size_t indexOf(const EdgeNode* entry) const { return static_cast<size_t>(entry - m_entries.data()); }
    EdgeNode* reverseOf(const EdgeNode* entry) { return &m_entries[m_reverse[indexOf(entry)]]; }
    void mark(EdgeNode* entry);
    void release(EdgeNode* entry);
    // Depth-first search from the path's end node back to the start node.
    bool searchPath(int32_t start, std::vector<EdgeNode*>& path);

    std::vector<int32_t> m_vertex;
    std::vector<EdgeNode*> m_head;
    std::vector<EdgeNode*> m_tail;
    // Room for two entries per edge is made up front: entries point at each
    // other and must not move.
    std::vector<EdgeNode> m_entries;
    std::vector<uint32_t> m_reverse;

    // Scratch of the loop search.
    std::vector<uint8_t> m_onPath;
    std::vector<uint8_t> m_hadMarkedEnd;
    std::vector<int32_t> m_touched;
    std::vector<EdgeNode*> m_releaseList;
    std::vector<Frame> m_stack;
};

} // namespace zrrepair
