#pragma once

#include <cstdint>
#include <vector>

#include "zrslicer/polygon_types.h"

namespace zrslicer {

// The path ends of one linking run in a static 2-D tree, each end a slot
// that can be killed and that carries a weight (the length of its path).
// A Search walks the live slots outwards from a point, nearest first,
// taking only as many steps as its caller asks for: finding the next
// neighbour of an end costs about log n, subtrees without a live slot are
// never entered again, and neither are those whose heaviest slot lies too
// far away for its weight (the gap ratio's bound).
class EndTree {
 public:
  // The slots are the indices of `points`; `live[i]` false starts slot i dead.
  void build(const std::vector<IntPoint>& points, const std::vector<bool>& live, const std::vector<double>& weights);
  void kill(int32_t slot);
  // Weights only grow: a slot handed to a longer path.
  void raise(int32_t slot, double weight);
  bool alive(int32_t slot) const { return m_alive[size_t(slot)]; }
  const IntPoint& point(int32_t slot) const { return m_points[size_t(slot)]; }

  class Search {
   public:
    // The next live slot (other than `skip`) in order of the squared
    // distance (as a double of the 64-bit differences); false when none
    // lies within sqrt(limit2). Slots of weight w farther than
    // factor × (base + w) are passed over.
    bool next(const EndTree& tree, int32_t& slot, double& d2);

   private:
    friend class EndTree;
    struct item_t {
      double d2;
      int32_t node;  // >= 0: a node; < 0: the slot -node - 1
      bool operator>(const item_t& o) const { return d2 > o.d2; }
    };
    bool reachable(double d2, double weight) const;

    IntPoint m_from;
    int32_t m_skip = -1;
    double m_limit2 = 0;
    double m_base = 0;
    double m_factor = 0;  // < 0: no bound by weight
    std::vector<item_t> m_heap;
  };
  Search search(const IntPoint& from, int32_t skip, double limit2, double base, double factor) const;

 private:
  struct node_t {
    double minX, minY, maxX, maxY;
    int32_t first, end;  // the node's slots in m_order
    int32_t left = -1, right = -1, parent = -1;
    int32_t live = 0;
    double weight = 0;  // at least the weight of every live slot below
  };
  int32_t build_node(int32_t first, int32_t end, int32_t parent, int depth);
  static double box_d2(const node_t& n, const IntPoint& p);

  std::vector<IntPoint> m_points;
  std::vector<bool> m_alive;
  std::vector<double> m_weights;
  std::vector<int32_t> m_order;  // slots, grouped by node
  std::vector<int32_t> m_leafOf; // slot -> its leaf node
  std::vector<node_t> m_nodes;
};

}  // namespace zrslicer
