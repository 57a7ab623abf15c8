/*
 * Answers nearest-neighbour queries over a fixed set of points that can only be switched off or
 * grow heavier. `build` must run first: it sorts the points into a tree of bounding boxes, and
 * `kill` and `raise` then update live counts and weight bounds along one leaf-to-root path. A
 * search keeps a heap of boxes and slots by squared distance but no link to the tree, so `next` is
 * handed the tree again and notices slots killed between two calls.
 */
#include "slice/end_tree.h"

#include <algorithm>
#include <functional>

namespace zrslicer {

namespace {

// A node with more slots than this is split: 9 slots become leaves of 4 and 5.
constexpr int32_t k_leafSlots = 8;

}  // namespace

void EndTree::build(const std::vector<IntPoint>& points, const std::vector<bool>& live,
                    const std::vector<double>& weights) {
  m_points = points;
  m_alive = live;
  m_weights = weights;
  m_order.resize(points.size());
  for (size_t i = 0; i < points.size(); ++i) m_order[i] = static_cast<int32_t>(i);
  m_leafOf.assign(points.size(), -1);
  m_nodes.clear();
  m_nodes.reserve(2 * points.size() / k_leafSlots + 2);
  if (!points.empty()) build_node(0, static_cast<int32_t>(points.size()), -1, 0);
}

int32_t EndTree::build_node(int32_t first, int32_t end, int32_t parent, int depth) {
  const auto index = static_cast<int32_t>(m_nodes.size());
  // The index is claimed before the children take theirs, which makes the root node 0. The values
  // gather in a local and are stored last, because the recursion grows m_nodes and could move a
  // reference into it.
  m_nodes.emplace_back();
  node_t n;
  n.first = first;
  n.end = end;
  n.parent = parent;
  n.minX = n.minY = 1e300;
  n.maxX = n.maxY = -1e300;
  for (int32_t k = first; k < end; ++k) {
    const int32_t slot = m_order[size_t(k)];
    const IntPoint& p = m_points[size_t(slot)];
    n.minX = std::min(n.minX, double(p.X));
    n.maxX = std::max(n.maxX, double(p.X));
    n.minY = std::min(n.minY, double(p.Y));
    n.maxY = std::max(n.maxY, double(p.Y));
    if (m_alive[size_t(slot)]) {
      ++n.live;
      n.weight = std::max(n.weight, m_weights[size_t(slot)]);
    }
  }
  if (end - first > k_leafSlots) {
    // Split the wider side at its median.
    const bool byX = n.maxX - n.minX >= n.maxY - n.minY;
    const int32_t mid = first + (end - first) / 2;
    // Halving by count ends the recursion even when all points coincide, and the slot number as
    // tie-break fixes which of them go left.
    std::nth_element(m_order.begin() + first, m_order.begin() + mid, m_order.begin() + end,
                     [&](int32_t a, int32_t b) {
                       const IntPoint& p = m_points[size_t(a)];
                       const IntPoint& q = m_points[size_t(b)];
                       return byX ? (p.X != q.X ? p.X < q.X : a < b) : (p.Y != q.Y ? p.Y < q.Y : a < b);
                     });
    n.left = build_node(first, mid, index, depth + 1);
    n.right = build_node(mid, end, index, depth + 1);
  } else {
    for (int32_t k = first; k < end; ++k) m_leafOf[size_t(m_order[size_t(k)])] = index;
  }
  m_nodes[size_t(index)] = n;
  return index;
}

void EndTree::kill(int32_t slot) {
  if (!m_alive[size_t(slot)]) return;
  m_alive[size_t(slot)] = false;
  // Boxes and weights stay as they are. At worst they are too large, so a search may open a node
  // in vain but misses nothing.
  for (int32_t n = m_leafOf[size_t(slot)]; n >= 0; n = m_nodes[size_t(n)].parent) --m_nodes[size_t(n)].live;
}

void EndTree::raise(int32_t slot, double weight) {
  if (!(weight > m_weights[size_t(slot)])) return;
  m_weights[size_t(slot)] = weight;
  // A parent weighs at least as much as its child, so the climb may stop at the first node that is
  // heavy enough.
  for (int32_t n = m_leafOf[size_t(slot)]; n >= 0 && m_nodes[size_t(n)].weight < weight; n = m_nodes[size_t(n)].parent)
    m_nodes[size_t(n)].weight = weight;
}

// A lower bound for the squared distance to the slots in the box, 0 inside it. For a box from 0 to
// 10 both ways, the point (13, 14) gives 9 + 16 = 25.
double EndTree::box_d2(const node_t& n, const IntPoint& p) {
  const double x = double(p.X);
  const double y = double(p.Y);
  const double dx = x < n.minX ? n.minX - x : (x > n.maxX ? x - n.maxX : 0.0);
  const double dy = y < n.minY ? n.minY - y : (y > n.maxY ? y - n.maxY : 0.0);
  return dx * dx + dy * dy;
}

EndTree::Search EndTree::search(const IntPoint& from, int32_t skip, double limit2, double base,
                                double factor) const {
  Search s;
  s.m_from = from;
  s.m_skip = skip;
  s.m_limit2 = limit2;
  s.m_base = base;
  s.m_factor = factor;
  if (!m_nodes.empty() && m_nodes[0].live > 0) {
    const double d2 = box_d2(m_nodes[0], from);
    if (s.reachable(d2, m_nodes[0].weight)) s.m_heap.push_back({d2, 0});
  }
  return s;
}

bool EndTree::Search::reachable(double d2, double weight) const {
  if (d2 > m_limit2) return false;
  if (m_factor < 0) return true;
  // With factor 0.25, base 100 and weight 60 the reach is 40 × 1.001 + 1 = 41.04; the margin keeps
  // rounding from dropping a slot right at the bound.
  const double reach = m_factor * (m_base + weight) * 1.001 + 1.0;
  return d2 <= reach * reach;
}

bool EndTree::Search::next(const EndTree& tree, int32_t& slot, double& d2) {
  const auto later = std::greater<item_t>();
  while (!m_heap.empty()) {
    std::pop_heap(m_heap.begin(), m_heap.end(), later);
    const item_t top = m_heap.back();
    m_heap.pop_back();
    // A box is never farther than the slots in it, so once a slot comes to the top nothing left in
    // the heap can be nearer.
    if (top.node < 0) {
      const int32_t s = -top.node - 1;
      // It may have died since it was found.
      if (!tree.alive(s)) continue;
      slot = s;
      d2 = top.d2;
      return true;
    }
    const node_t& n = tree.m_nodes[size_t(top.node)];
    if (n.live == 0) continue;
    if (n.left < 0) {
      for (int32_t k = n.first; k < n.end; ++k) {
        const int32_t s = tree.m_order[size_t(k)];
        if (s == m_skip || !tree.alive(s)) continue;
        const IntPoint& p = tree.point(s);
        // As the gap's own distance is computed: double of the 64-bit differences.
        const double dx = double(p.X - m_from.X);
        const double dy = double(p.Y - m_from.Y);
        const double pd2 = dx * dx + dy * dy;
        // A slot passed over here does not come back in this search, even if its weight is raised
        // later.
        if (!reachable(pd2, tree.m_weights[size_t(s)])) continue;
        m_heap.push_back({pd2, -s - 1});
        std::push_heap(m_heap.begin(), m_heap.end(), later);
      }
    } else {
      for (const int32_t c : {n.left, n.right}) {
        const node_t& child = tree.m_nodes[size_t(c)];
        if (child.live == 0) continue;
        const double cd2 = box_d2(child, m_from);
        if (!reachable(cd2, child.weight)) continue;
        m_heap.push_back({cd2, c});
        std::push_heap(m_heap.begin(), m_heap.end(), later);
      }
    }
  }
  return false;
}

}  // namespace zrslicer
