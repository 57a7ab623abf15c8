#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "zrslicer/polygon_types.h"

namespace zrslicer {

class EndTree;

// Closes open paths (µm) by bridging, again and again, the best gap between
// two path ends or between the two ends of one path, and emits every path
// that becomes closed. Gaps longer than the maximum gap, or long against
// the paths they join (the ratio), are never bridged; with a maximum gap of
// 0 only ends that coincide exactly are joined. Each run starts afresh.
//
// Every path end looks through its neighbours nearest first, and only one
// candidate gap per end waits in the heap: the next one is looked for when
// that one turns out stale. A layer of n open ends costs about n log n,
// however many ends lie within the maximum gap of each other, and bridges
// the same gaps in the same order as trying every pair would.
class LinkOpenPoly {
 public:
  LinkOpenPoly();
  ~LinkOpenPoly();

  struct line_str_t {
    Path path;          // front = first point, back = last point
    float length = 0;   // as an open path
    bool active = true; // false once joined into another path or emitted
  };

  struct line_str_terminal_t {
    int32_t index = 0;
    bool front = true;
  };

  struct line_str_gap_t {
    int32_t line1 = 0;
    int32_t line2 = 0;  // may equal line1: a path bridged to itself
    bool end1 = true;   // true: from line1's front, false: from its back
    bool end2 = true;
    float distance = 0;
    float ratio = 0;  // distance / (length 1 + length 2 + distance)
    // Heap order: true when `other` is the better gap to bridge first.
    bool operator<(const line_str_gap_t& other) const;
  };

  // The closed polygons made, in the order they were made; `remaining`
  // becomes the paths still open (input paths first, then joined ones).
  // `paths` and `remaining` may be the same list. Empty paths are dropped.
  Polygons link_open_polys(const Polygons& paths, Polygons& remaining, float maxGap, float maxRatio);

  void init(const Polygons& paths, int32_t maxGap, float maxRatio, Polygons& polys);
  // Bridges the best usable gap; the new path's index, or -1 when none is left.
  int32_t link_best_gap();
  int32_t link_line_str(const line_str_gap_t& gap);
  // The points of the path joining two different paths across `gap`.
  Path link_line_str_point2(const line_str_gap_t& gap) const;
  // Emits path `index` when its two ends coincide.
  bool try_make_poly(int32_t index, Polygons& polys);
  // Hands the path's two end slots to it.
  void insert_terminal(int32_t index);
  // Starts the neighbour search of both ends of the path.
  void insert_gap(int32_t index);
  // The gap from path `index`'s end to `other`'s end, in the order the heap
  // keeps (the later path first); false when it passes either limit.
  bool make_gap(int32_t index, bool front, int32_t other, bool otherFront, line_str_gap_t& gap) const;
  // Takes the path's ends out of the search.
  void remove_gap(int32_t index);
  void get_unlinked_paths(Polygons& paths) const;

  const std::vector<line_str_t>& lines() const { return m_lines; }

 private:
  struct cursor_t;
  struct waiting_t {
    line_str_gap_t gap;
    int32_t cursor;
    bool operator<(const waiting_t& o) const { return gap < o.gap; }
  };

  const IntPoint& end_point(int32_t index, bool front) const;
  int32_t& end_slot(int32_t index, bool front);
  // Puts the cursor's next usable gap into the heap, if it has one.
  void advance(int32_t cursor);
  void release_cursors(int32_t index);

  int32_t m_maxGap = 0;
  float m_maxRatio = 0;
  double m_maxLength = 0;           // of every path so far
  std::vector<line_str_t> m_lines;  // only grows; joined paths are appended
  std::vector<int32_t> m_slots;     // two per path: the end slots of its front and back, -1 for none
  std::vector<line_str_terminal_t> m_owner;  // slot -> the path end holding it
  std::vector<cursor_t> m_cursors;
  std::vector<int32_t> m_lineCursors;  // two per path: the cursors of its front and back, -1 for none
  std::vector<waiting_t> m_gaps;  // a heap, at most one gap per cursor
  std::unique_ptr<EndTree> m_tree;
};

}  // namespace zrslicer
