/*
 * Joins grid nodes into a minimum spanning tree by their distance in the plane, then cuts long
 * links and picks a central node of the smallest group left. The constructor drops repeated nodes
 * and builds the tree at once; edges and adjacency lists work with slots, the positions in
 * m_distinct, and results are turned back into grid numbers. Each link is stored as two opposite
 * edges that name each other as twin, and both must be marked together. minGroupCenter uses up the
 * links by setting removed, which nothing here resets.
 */
#include "MSTree.h"

#include <algorithm>
#include <cfloat>

namespace support {

MSTree::MSTree(const std::vector<int32_t>& nodes, const SampleGrid& grid) : m_grid(grid), m_nodes(nodes)
{
    for (int32_t n : m_nodes)
        if (std::find(m_distinct.begin(), m_distinct.end(), n) == m_distinct.end()) m_distinct.push_back(n);
    m_adjacency.resize(m_distinct.size());
    prim();
}

// Squared and without the height, so the cut given to minGroupCenter is a squared length too: a
// limit of 5 is passed as 25.
float MSTree::planeDist2(int32_t a, int32_t b) const
{
    const zrmesh::Vector3& p = m_grid[a].pos;
    const zrmesh::Vector3& q = m_grid[b].pos;
    return (p.x - q.x) * (p.x - q.x) + (p.y - q.y) * (p.y - q.y);
}

int32_t MSTree::slotOf(int32_t node) const
{
    auto it = std::find(m_distinct.begin(), m_distinct.end(), node);
    return it == m_distinct.end() ? -1 : int32_t(it - m_distinct.begin());
}

void MSTree::prim()
{
    if (m_nodes.size() < 2) return;
    m_edges.reserve(2 * (m_nodes.size() - 1));
    const size_t n = m_distinct.size();
    const zrmesh::Vector3 root = m_grid[m_distinct[0]].pos;
    // Tentative distance and parent per slot; nodes at the root's position
    // stay out of the tree.
    std::vector<float> dist(n, FLT_MAX);
    std::vector<int32_t> parent(n, -1);
    std::vector<uint8_t> tentative(n, 0);
    size_t left = 0;
    for (size_t s = 1; s < n; ++s) {
        if (m_grid[m_distinct[s]].pos == root) continue;
        tentative[s] = 1;
        dist[s] = planeDist2(m_distinct[s], m_distinct[0]);
        parent[s] = 0;
        ++left;
    }
    while (left > 0) {
        size_t u = n;
        // Picks the closest slot still outside the tree; n stands for none yet, and a tie goes to
        // the lower slot.
        for (size_t s = 0; s < n; ++s)
            if (tentative[s] && (u == n || dist[s] < dist[u])) u = s;
        const int32_t v = parent[u];
        // The pair takes two neighbouring indices: the first link gets edges 0 and 1, the second 2
        // and 3.
        const int32_t e = int32_t(m_edges.size());
        m_edges.push_back({int32_t(u), v, e + 1, false});
        m_edges.push_back({v, int32_t(u), e, false});
        m_adjacency[u].push_back(e);
        m_adjacency[size_t(v)].push_back(e + 1);
        tentative[u] = 0;
        --left;
        for (size_t w = 0; w < n; ++w) {
            if (!tentative[w]) continue;
            const float d = planeDist2(m_distinct[w], m_distinct[u]);
            if (d < dist[w]) {
                dist[w] = d;
                parent[w] = int32_t(u);
            }
        }
    }
}

std::vector<MSTree::Edge> MSTree::uniqueEdges() const
{
    // One edge per link, the one leading to the higher slot. Its ends become grid numbers, but
    // twin remains an index into m_edges.
    std::vector<Edge> out;
    for (const Edge& e : m_edges)
        if (e.from < e.to) out.push_back({m_distinct[e.from], m_distinct[e.to], e.twin, e.removed});
    return out;
}

std::vector<int32_t> MSTree::adjacentNodes(int32_t node) const
{
    std::vector<int32_t> out;
    // A node outside the tree gives an empty list. Links marked removed still count as neighbours.
    const int32_t s = slotOf(node);
    if (s < 0) return out;
    for (int32_t e : m_adjacency[s]) out.push_back(m_distinct[m_edges[e].to]);
    return out;
}

bool MSTree::minGroupCenter(float cut, int32_t& out)
{
    std::vector<int32_t> cutEnds;
    for (Edge& e : m_edges) {
        if (e.from >= e.to) continue;
        if (planeDist2(m_distinct[e.from], m_distinct[e.to]) > cut) {
            e.removed = true;
            m_edges[e.twin].removed = true;
            cutEnds.push_back(e.from);
            cutEnds.push_back(e.to);
        }
    }
    // Groups as lists of grid numbers.
    std::vector<std::vector<int32_t>> groups;
    // With nothing cut, the full input list is the group, so a repeated node counts repeatedly in
    // the mean below.
    if (cutEnds.empty()) {
        groups.push_back(m_nodes);
    } else {
        // Walks the links left around each cut end and marks them removed as it goes, so a second
        // start in the same group finds none and yields a single node, which is dropped like a
        // truly isolated one. In a chain of slots 0-1-2-3-4 with link 1-2 cut, the groups are {1,
        // 0} and {2, 3, 4}, and the first is the smallest.
        for (int32_t x : cutEnds) {
            std::vector<int32_t> group{m_distinct[x]};
            std::vector<int32_t> stack{x};
            while (!stack.empty()) {
                const int32_t y = stack.back();
                stack.pop_back();
                for (int32_t ei : m_adjacency[y]) {
                    Edge& e = m_edges[ei];
                    if (e.removed) continue;
                    group.push_back(m_distinct[e.to]);
                    stack.push_back(e.to);
                    e.removed = true;
                    m_edges[e.twin].removed = true;
                }
            }
            if (group.size() >= 2) groups.push_back(std::move(group));
        }
    }
    // The cuts left only isolated nodes; out stays untouched.
    if (groups.empty()) return false;
    size_t best = 0;
    for (size_t g = 1; g < groups.size(); ++g)
        if (groups[g].size() < groups[best].size()) best = g;
    const std::vector<int32_t>& group = groups[best];
    double mx = 0.0, my = 0.0;
    for (int32_t s : group) {
        mx += m_grid[s].pos.x;
        my += m_grid[s].pos.y;
    }
    const float cx = float(mx / double(group.size()));
    const float cy = float(my / double(group.size()));
    // The mean seldom falls on a node, so the group member nearest to it is returned, the earlier
    // one on a tie.
    int32_t nearest = group[0];
    float bestD = FLT_MAX;
    for (int32_t s : group) {
        const zrmesh::Vector3& p = m_grid[s].pos;
        const float d = (p.x - cx) * (p.x - cx) + (p.y - cy) * (p.y - cy);
        if (d < bestD) {
            bestD = d;
            nearest = s;
        }
    }
    out = nearest;
    return true;
}

} // namespace support
