#include "BoundaryGraph.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace zrrepair {

BoundaryGraph::BoundaryGraph(const std::vector<Edge>& edges, const std::vector<uint32_t>& boundaryEdges,
                             size_t vertexCount)
{
    // Only the vertices on these edges are looked up: a node array over
    // every vertex would sit beside the whole repair at its peak memory.
    NodeMap nodeOf;
    nodeOf.reserve(2 * boundaryEdges.size());
    m_entries.reserve(2 * boundaryEdges.size());
    for (uint32_t e : boundaryEdges) {
        const Edge& edge = edges.at(e);
        addNode(edge.vMin, nodeOf, vertexCount);
        addNode(edge.vMax, nodeOf, vertexCount);
    }
    auto hasEntryTo = [this](int32_t node, int32_t to) {
        for (const EdgeNode* x = m_head[static_cast<size_t>(node)]; x; x = x->next) {
            if (x->to == to) {
                return true;
            }
        }
        return false;
    };
    for (uint32_t e : boundaryEdges) {
        const Edge& edge = edges[e];
        int32_t d = nodeOf.find(edge.vMin)->second;
        int32_t f = nodeOf.find(edge.vMax)->second;
        if (!hasEntryTo(d, f)) {
            append(d, f, e);
        }
        if (!hasEntryTo(f, d)) {
            append(f, d, e);
        }
    }
    // The reverse of an entry is the first entry of the other end's list
    // that points back.
    m_reverse.resize(m_entries.size());
    for (size_t i = 0; i < m_entries.size(); ++i) {
        const EdgeNode& x = m_entries[i];
        m_reverse[i] = static_cast<uint32_t>(i);
        for (const EdgeNode* y = m_head[static_cast<size_t>(x.to)]; y; y = y->next) {
            if (y->to == x.from) {
                m_reverse[i] = static_cast<uint32_t>(indexOf(y));
                break;
            }
        }
    }
}

int32_t BoundaryGraph::addNode(int32_t vertex, NodeMap& nodeOf, size_t vertexCount)
{
    if (vertex < 0 || static_cast<size_t>(vertex) >= vertexCount) {
        throw std::out_of_range("boundary vertex " + std::to_string(vertex) + " of " + std::to_string(vertexCount));
    }
    auto [it, added] = nodeOf.emplace(vertex, static_cast<int32_t>(m_vertex.size()));
    const int32_t node = it->second;
    if (added) {
        m_vertex.push_back(vertex);
        m_head.push_back(nullptr);
        m_tail.push_back(nullptr);
    }
    return node;
}

EdgeNode* BoundaryGraph::append(int32_t from, int32_t to, uint32_t edgeId)
{
    m_entries.emplace_back(from, to, 0, edgeId);
    EdgeNode* entry = &m_entries.back();
    EdgeNode*& tail = m_tail[static_cast<size_t>(from)];
    if (tail) {
        tail->next = entry;
    } else {
        m_head[static_cast<size_t>(from)] = entry;
    }
    tail = entry;
    return entry;
}

void BoundaryGraph::mark(EdgeNode* entry)
{
    entry->visited = true;
    reverseOf(entry)->visited = true;
}

void BoundaryGraph::release(EdgeNode* entry)
{
    entry->visited = false;
    reverseOf(entry)->visited = false;
}

void BoundaryGraph::searchLoops(std::vector<std::vector<uint32_t>>& loops)
{
    const size_t nodes = m_vertex.size();
    m_onPath.assign(nodes, 0);
    m_hadMarkedEnd.assign(nodes, 0);
    std::vector<EdgeNode*> path;
    std::vector<EdgeNode*> leftovers;
    for (size_t jn = 0; jn < nodes; ++jn) {
        const int32_t j = static_cast<int32_t>(jn);
        m_onPath[jn] = 1;
        m_touched.clear();
        leftovers.clear();
        for (EdgeNode* e = m_head[jn]; e; e = e->next) {
            if (e->visited) {
                continue;
            }
            mark(e);
            m_onPath[static_cast<size_t>(e->to)] = 1;
            m_touched.push_back(e->to);
            path.assign(1, e);
            if (searchPath(j, path)) {
                std::vector<uint32_t> loop;
                loop.reserve(path.size());
                for (const EdgeNode* x : path) {
                    loop.push_back(static_cast<uint32_t>(m_vertex[static_cast<size_t>(x->to)]));
                }
                loops.push_back(std::move(loop));
            } else {
                leftovers.insert(leftovers.end(), path.begin(), path.end());
            }
        }
        for (EdgeNode* x : leftovers) {
            release(x);
        }
        // Nodes of this round become free again; a node that has served as
        // the start stays on the path for good.
        for (int32_t n : m_touched) {
            m_onPath[static_cast<size_t>(n)] = 0;
        }
        m_onPath[jn] = 1;
    }
}

bool BoundaryGraph::searchPath(int32_t start, std::vector<EdgeNode*>& path)
{
    m_releaseList.clear();
    m_stack.clear();
    const int32_t first = path.back()->to;
    m_hadMarkedEnd[static_cast<size_t>(first)] = 0;
    m_stack.push_back({first, m_head[static_cast<size_t>(first)]});
    // Releasing the way back out of a dead end may let a search walk an
    // edge again in the other direction; the budget keeps a tangled graph
    // from running on.
    size_t budget = 4 * m_entries.size() + 16;
    auto releaseAll = [this] {
        for (EdgeNode* x : m_releaseList) {
            release(x);
        }
        m_releaseList.clear();
    };
    while (!m_stack.empty()) {
        Frame& top = m_stack.back();
        const int32_t u = top.node;
        EdgeNode* step = nullptr;
        while (top.cursor) {
            EdgeNode* x = top.cursor;
            top.cursor = x->next;
            if (x->visited) {
                continue;
            }
            if (x->to == start || !m_onPath[static_cast<size_t>(x->to)]) {
                step = x;
                break;
            }
            m_hadMarkedEnd[static_cast<size_t>(u)] = 1;
        }
        if (step) {
            if (budget-- == 0) {
                releaseAll();
                return false;
            }
            mark(step);
            path.push_back(step);
            if (step->to == start) {
                releaseAll();
                return true;
            }
            const size_t w = static_cast<size_t>(step->to);
            m_onPath[w] = 1;
            m_hadMarkedEnd[w] = 0;
            m_touched.push_back(step->to);
            m_stack.push_back({step->to, m_head[w]});
            continue;
        }
        // Dead end: back out. The entry in stays taken unless this node saw
        // a way onto the path, which another route may still need.
        m_stack.pop_back();
        EdgeNode* p = path.back();
        path.pop_back();
        m_onPath[static_cast<size_t>(u)] = 0;
        reverseOf(p)->visited = false;
        if (m_hadMarkedEnd[static_cast<size_t>(u)]) {
            m_releaseList.push_back(p);
        }
    }
    releaseAll();
    return false;
}

} // namespace zrrepair
