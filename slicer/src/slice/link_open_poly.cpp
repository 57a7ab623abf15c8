/*
 * Joins open paths end to end, shortest gap first, until no permitted gap is left, and splits the
 * result into closed rings and paths still open. The path ends sit in an `EndTree`; a cursor per
 * end walks its neighbours and keeps at most one gap waiting in the heap `m_gaps`. Joining two
 * paths retires both and appends a new one, which inherits the two outer slots and starts its own
 * searches, so the tree is built only once. Gaps that became stale are not searched for in the
 * heap but recognised when they are popped.
 */
#include "zrslicer/link_open_poly.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "slice/end_tree.h"
#include "zrslicer/polygon.h"

namespace zrslicer {

namespace {

// True when gap a should be bridged before gap b.
bool beats(const LinkOpenPoly::line_str_gap_t& a, const LinkOpenPoly::line_str_gap_t& b) {
  if (a.distance != b.distance) return a.distance < b.distance;
  if (a.ratio != b.ratio) return a.ratio < b.ratio;
  // A front joined to a back keeps both paths' directions.
  const bool aMixed = a.end1 != a.end2;
  const bool bMixed = b.end1 != b.end2;
  if (aMixed != bMixed) return aMixed;
  // Line numbers and end flags settle the remaining ties, so that equally good gaps are still
  // taken in a fixed order.
  if (a.line1 != b.line1) return a.line1 < b.line1;
  if (a.line2 != b.line2) return a.line2 < b.line2;
  if (a.end1 != b.end1) return !a.end1;
  if (a.end2 != b.end2) return !a.end2;
  return false;
}

void append_reversed(Path& to, const Path& from) { to.insert(to.end(), from.rbegin(), from.rend()); }

}  // namespace

// Turned round on purpose: the standard heap functions put the largest element on top, and here
// that has to be the best gap.
bool LinkOpenPoly::line_str_gap_t::operator<(const line_str_gap_t& other) const {
  return beats(other, *this);
}

// One path end's walk through its neighbours, nearest first. Neighbours at
// one float distance are taken together and ordered as the heap orders
// their gaps, so the end offers its gaps best first.
struct LinkOpenPoly::cursor_t {
  struct offer_t {
    line_str_gap_t gap;
    int32_t slot;  // the other end's slot
  };
  int32_t line = 0;
  bool front = true;
  EndTree::Search search;
  std::vector<offer_t> batch;
  size_t next = 0;
  bool pending = false;  // a neighbour found beyond the last batch's distance
  int32_t pendingSlot = -1;
  double pendingD2 = 0;
};

LinkOpenPoly::LinkOpenPoly() = default;
LinkOpenPoly::~LinkOpenPoly() = default;

Polygons LinkOpenPoly::link_open_polys(const Polygons& paths, Polygons& remaining, float maxGap,
                                       float maxRatio) {
  Polygons polys;
  // A gap limit beyond the 32-bit range bridges everything anyway.
  const float gap = std::min(std::max(maxGap, 0.f), 2147483520.f);
  init(paths, static_cast<int32_t>(gap), maxRatio, polys);
  for (;;) {
    const int32_t joined = link_best_gap();
    if (joined < 0) break;
    // A join may bring the two outer ends of the new path onto the same point; such a path must
    // leave as a ring before the next gap is taken.
    try_make_poly(joined, polys);
  }
  get_unlinked_paths(remaining);
  return polys;
}

void LinkOpenPoly::init(const Polygons& paths, int32_t maxGap, float maxRatio, Polygons& polys) {
  m_maxGap = maxGap;
  m_maxRatio = maxRatio;
  m_maxLength = 0;
  m_lines.clear();
  m_gaps.clear();
  m_cursors.clear();
  // Twice the count is enough: a link adds one line, and by the time its ring is emitted at least
  // one active path has gone, so n paths allow at most n links.
  m_lines.reserve(paths.size() * 2);
  // Path i owns slot 2i for its front and 2i + 1 for its back. Later lines keep the same layout in
  // m_slots but point to inherited slots; -1 marks an end without one, as in an empty path.
  m_slots.assign(paths.size() * 2, -1);
  m_lineCursors.assign(paths.size() * 2, -1);
  std::vector<IntPoint> ends(paths.size() * 2);
  std::vector<bool> live(paths.size() * 2, false);
  std::vector<double> weights(paths.size() * 2, 0.0);
  m_owner.assign(paths.size() * 2, line_str_terminal_t{});
  for (const Path& path : paths) {
    line_str_t line;
    line.path = path;
    line.length = static_cast<float>(Polygon::length(path, false));
    line.active = !path.empty();
    const auto i = m_lines.size();
    if (line.active) {
      ends[2 * i] = path.front();
      ends[2 * i + 1] = path.back();
      live[2 * i] = live[2 * i + 1] = true;
      m_slots[2 * i] = static_cast<int32_t>(2 * i);
      m_slots[2 * i + 1] = static_cast<int32_t>(2 * i + 1);
      weights[2 * i] = weights[2 * i + 1] = double(line.length);
      m_maxLength = std::max(m_maxLength, double(line.length));
    }
    m_lines.push_back(std::move(line));
  }
  m_tree = std::make_unique<EndTree>();
  m_tree->build(ends, live, weights);
  const auto count = static_cast<int32_t>(m_lines.size());
  // Rings that arrive closed leave first, so their ends are already dead when the searches begin.
  for (int32_t i = 0; i < count; ++i) try_make_poly(i, polys);
  // All owners are entered before the first search starts, because `advance` looks up the owner of
  // whatever slot it finds.
  for (int32_t i = 0; i < count; ++i)
    if (m_lines[size_t(i)].active) insert_terminal(i);
  for (int32_t i = 0; i < count; ++i)
    if (m_lines[size_t(i)].active) insert_gap(i);
}

const IntPoint& LinkOpenPoly::end_point(int32_t index, bool front) const {
  const Path& path = m_lines[size_t(index)].path;
  return front ? path.front() : path.back();
}

int32_t& LinkOpenPoly::end_slot(int32_t index, bool front) { return m_slots[2 * size_t(index) + (front ? 0 : 1)]; }

// Safe to repeat for the same path: a cursor number already set to -1 is skipped. The cursor entry
// itself stays, since gaps in the heap still refer to it by index.
void LinkOpenPoly::release_cursors(int32_t index) {
  // A retired path's searches are done: their memory goes at once.
  for (const size_t k : {2 * size_t(index), 2 * size_t(index) + 1}) {
    if (k >= m_lineCursors.size() || m_lineCursors[k] < 0) continue;
    cursor_t& c = m_cursors[size_t(m_lineCursors[k])];
    c.search = EndTree::Search();
    std::vector<cursor_t::offer_t>().swap(c.batch);
    c.next = 0;
    m_lineCursors[k] = -1;
  }
}

// Records the path as owner of its slots and lifts their weight to its length. After a join this
// has to precede `insert_gap`, whose searches rely on both.
void LinkOpenPoly::insert_terminal(int32_t index) {
  for (const bool front : {true, false}) {
    const int32_t slot = end_slot(index, front);
    if (slot < 0) continue;
    m_owner[size_t(slot)] = {index, front};
    m_tree->raise(slot, double(m_lines[size_t(index)].length));
  }
}

void LinkOpenPoly::insert_gap(int32_t index) {
  // No end lies farther than the maximum gap from an end it can be joined
  // to, nor (for a ratio below 1) farther than ratio / (1 - ratio) times
  // the two paths' lengths; the bounds are widened a little for rounding.
  const double length = double(m_lines[size_t(index)].length);
  double reach = double(static_cast<float>(m_maxGap)) + 1.0;
  double factor = -1.0;
  // A ratio d / (l1 + l2 + d) never exceeds 1, so a limit of 1 or more needs no bound by length. A
  // limit of 0.2 gives the factor 0.25: paths of 100 and 60 can bridge at most 40, and 40 / 200 is
  // 0.2.
  if (m_maxRatio < 1.f) {
    const double r = std::max(0.0, double(m_maxRatio));
    factor = r / (1.0 - r);
    // m_maxLength stands in for the unknown partner. A longer path formed later runs its own
    // searches and finds this end from its side.
    reach = std::min(reach, factor * (length + m_maxLength) * 1.001 + 1.0);
  }
  for (const bool front : {true, false}) {
    const int32_t slot = end_slot(index, front);
    if (slot < 0) continue;
    cursor_t cursor;
    cursor.line = index;
    cursor.front = front;
    // Only the end itself is skipped, not the path's other end, so a path can find the gap that
    // closes it.
    cursor.search = m_tree->search(m_tree->point(slot), slot, reach * reach, length, factor);
    m_cursors.push_back(std::move(cursor));
    m_lineCursors[2 * size_t(index) + (front ? 0 : 1)] = static_cast<int32_t>(m_cursors.size() - 1);
    advance(static_cast<int32_t>(m_cursors.size() - 1));
  }
}

bool LinkOpenPoly::make_gap(int32_t index, bool front, int32_t other, bool otherFront, line_str_gap_t& gap) const {
  const IntPoint& p = end_point(index, front);
  const IntPoint& q = end_point(other, otherFront);
  const double dx = double(p.X - q.X);
  const double dy = double(p.Y - q.Y);
  const auto distance = static_cast<float>(std::sqrt(dx * dx + dy * dy));
  if (!(static_cast<float>(m_maxGap) >= distance)) return false;
  // When a path closes on itself its length counts twice: length 100 with a gap of 50 gives 50 /
  // 250 = 0.2.
  const float ratio =
      distance / (m_lines[size_t(index)].length + m_lines[size_t(other)].length + distance);
  // Two ends of paths without length give no ratio and are never joined.
  if (!(m_maxRatio >= ratio)) return false;
  // The higher index goes first, so two different paths describe their common gap identically
  // whichever end finds it.
  if (other > index)
    gap = {other, index, otherFront, front, distance, ratio};
  else
    gap = {index, other, front, otherFront, distance, ratio};
  return true;
}

// Puts the cursor's next valid gap on the heap, or nothing once its search is exhausted. It is
// called when the cursor is new and again when its waiting gap turned out stale, which keeps one
// gap per cursor at most.
void LinkOpenPoly::advance(int32_t index) {
  cursor_t& c = m_cursors[size_t(index)];
  for (;;) {
    // This is a loop because a batch can stay empty when `make_gap` rejects all its neighbours.
    while (c.next == c.batch.size()) {
      // The next batch: every neighbour at the next float distance.
      c.batch.clear();
      c.next = 0;
      int32_t slot;
      double d2;
      if (c.pending) {
        slot = c.pendingSlot;
        d2 = c.pendingD2;
        c.pending = false;
      } else if (!c.search.next(*m_tree, slot, d2)) {
        return;
      }
      // The search orders by squared doubles, while gaps compare by float distance. Different
      // doubles can round to one float, and then ratio and ends decide, so the whole group has to
      // be known before its first gap is offered.
      const auto distance = static_cast<float>(std::sqrt(d2));
      for (;;) {
        const line_str_terminal_t& other = m_owner[size_t(slot)];
        cursor_t::offer_t offer;
        offer.slot = slot;
        // A pending slot may have been killed since it was found, hence the check here as well.
        if (m_tree->alive(slot) && make_gap(c.line, c.front, other.index, other.front, offer.gap))
          c.batch.push_back(offer);
        if (!c.search.next(*m_tree, slot, d2)) break;
        if (static_cast<float>(std::sqrt(d2)) != distance) {
          // The first neighbour at another distance is already taken out of the search, so it is
          // kept to open the next batch.
          c.pending = true;
          c.pendingSlot = slot;
          c.pendingD2 = d2;
          break;
        }
      }
      std::sort(c.batch.begin(), c.batch.end(),
                [](const cursor_t::offer_t& a, const cursor_t::offer_t& b) { return beats(a.gap, b.gap); });
    }
    const cursor_t::offer_t& offer = c.batch[c.next++];
    // The end found may have been joined since, or handed to a newer path,
    // whose own search offers that gap.
    const line_str_terminal_t& owner = m_owner[size_t(offer.slot)];
    // The gap lists the higher line first, so the cursor's own side can be either one; the
    // opposite side is compared with the slot's present owner.
    const bool mine = offer.gap.line1 == c.line && offer.gap.end1 == c.front;
    const int32_t otherLine = mine ? offer.gap.line2 : offer.gap.line1;
    const bool otherFront = mine ? offer.gap.end2 : offer.gap.end1;
    if (!m_tree->alive(offer.slot) || owner.index != otherLine || owner.front != otherFront) continue;
    m_gaps.push_back({offer.gap, index});
    std::push_heap(m_gaps.begin(), m_gaps.end());
    return;
  }
}

// Takes both ends of a path out of the tree. Gaps already waiting for them stay in the heap and
// are dropped when popped. A path closed by its own gap has no back slot, which is why -1 is
// tolerated.
void LinkOpenPoly::remove_gap(int32_t index) {
  for (const bool front : {true, false}) {
    int32_t& slot = end_slot(index, front);
    if (slot >= 0) m_tree->kill(slot);
    slot = -1;
  }
}

// Returns the index of the path made by bridging the best valid gap, or -1 when the heap has run
// empty.
int32_t LinkOpenPoly::link_best_gap() {
  while (!m_gaps.empty()) {
    std::pop_heap(m_gaps.begin(), m_gaps.end());
    // A copy, because `advance` and `insert_gap` push to the same vector and may move its
    // elements.
    const waiting_t top = m_gaps.back();
    m_gaps.pop_back();
    const cursor_t& cursor = m_cursors[size_t(top.cursor)];
    // A retired path's ends offer nothing more.
    if (!m_lines[size_t(cursor.line)].active) continue;
    const line_str_gap_t& gap = top.gap;
    if (!m_lines[size_t(gap.line1)].active || !m_lines[size_t(gap.line2)].active) {
      // The partner is gone but this end is still open; without a replacement it would have no gap
      // in the heap any more.
      advance(top.cursor);
      continue;
    }
    const int32_t joined = link_line_str(gap);
    insert_terminal(joined);
    // A path that closed is emitted by the caller: its ends join nothing.
    const Path& path = m_lines[size_t(joined)].path;
    if (path.front() != path.back()) insert_gap(joined);
    return joined;
  }
  return -1;
}

// Replaces the gap's paths by the joined one and returns its index. The slots at the gap die and
// the outer ones pass to the new path.
int32_t LinkOpenPoly::link_line_str(const line_str_gap_t& gap) {
  Path path;
  int32_t frontSlot = -1;
  int32_t backSlot = -1;
  if (gap.line1 == gap.line2) {
    path = std::move(m_lines[size_t(gap.line1)].path);
    path.push_back(path.front());
    // The copied first point takes the place of the last one.
    frontSlot = end_slot(gap.line1, true);
    m_tree->kill(end_slot(gap.line1, false));
  } else {
    path = link_line_str_point2(gap);
    const line_str_t& l1 = m_lines[size_t(gap.line1)];
    const line_str_t& l2 = m_lines[size_t(gap.line2)];
    const bool secondLonger = l2.length > l1.length;
    const int32_t shorter = secondLonger ? gap.line1 : gap.line2;
    const int32_t longer = secondLonger ? gap.line2 : gap.line1;
    // The slots must match the point order made by `link_line_str_point2`. With two fronts the
    // result begins at the shorter path's back and ends at the longer one's back; at equal length
    // line2 counts as the shorter in both methods.
    if (gap.end1 && !gap.end2) {
      frontSlot = end_slot(gap.line2, true);
      backSlot = end_slot(gap.line1, false);
    } else if (!gap.end1 && gap.end2) {
      frontSlot = end_slot(gap.line1, true);
      backSlot = end_slot(gap.line2, false);
    } else if (gap.end1) {
      frontSlot = end_slot(shorter, false);
      backSlot = end_slot(longer, false);
    } else {
      frontSlot = end_slot(longer, true);
      backSlot = end_slot(shorter, true);
    }
    m_tree->kill(end_slot(gap.line1, gap.end1));
    m_tree->kill(end_slot(gap.line2, gap.end2));
    m_lines[size_t(gap.line2)].path = Path();
  }
  m_lines[size_t(gap.line1)].path = Path();
  // Only now may the slot numbers be cleared, since they were read above. For a path closing on
  // itself the body runs twice on one index, without further effect.
  for (const int32_t old : {gap.line1, gap.line2}) {
    release_cursors(old);
    m_lines[size_t(old)].active = false;
    end_slot(old, true) = end_slot(old, false) = -1;
  }
  line_str_t line;
  line.length = static_cast<float>(Polygon::length(path, false));
  line.path = std::move(path);
  m_maxLength = std::max(m_maxLength, double(line.length));
  m_lines.push_back(std::move(line));
  // Two entries per line are added along with it, so that 2 × index keeps addressing both ends.
  m_slots.push_back(frontSlot);
  m_slots.push_back(backSlot);
  m_lineCursors.push_back(-1);
  m_lineCursors.push_back(-1);
  return static_cast<int32_t>(m_lines.size() - 1);
}

// Chains all points of both paths and keeps the two at the gap, even if they coincide. Only equal
// ends require a turn, and it is the shorter path that is turned: a b and c d e, joined at their
// fronts, become b a c d e.
Path LinkOpenPoly::link_line_str_point2(const line_str_gap_t& gap) const {
  const line_str_t& l1 = m_lines[size_t(gap.line1)];
  const line_str_t& l2 = m_lines[size_t(gap.line2)];
  const bool secondLonger = l2.length > l1.length;
  Path out;
  out.reserve(l1.path.size() + l2.path.size());
  if (gap.end1 && !gap.end2) {
    out = l2.path;
    out.insert(out.end(), l1.path.begin(), l1.path.end());
  } else if (!gap.end1 && gap.end2) {
    out = l1.path;
    out.insert(out.end(), l2.path.begin(), l2.path.end());
  } else if (gap.end1) {
    // Two fronts: the shorter path turned round, then the other.
    const line_str_t& shorter = secondLonger ? l1 : l2;
    const line_str_t& longer = secondLonger ? l2 : l1;
    append_reversed(out, shorter.path);
    out.insert(out.end(), longer.path.begin(), longer.path.end());
  } else {
    // Two backs: the longer path, then the shorter turned round.
    const line_str_t& shorter = secondLonger ? l1 : l2;
    const line_str_t& longer = secondLonger ? l2 : l1;
    out = longer.path;
    append_reversed(out, shorter.path);
  }
  return out;
}

// Moves the path to `polys` if its first and last points are exactly equal, and retires it. The
// repeated point is dropped: a b c a becomes a b c.
bool LinkOpenPoly::try_make_poly(int32_t index, Polygons& polys) {
  line_str_t& line = m_lines[size_t(index)];
  if (!line.active || line.path.empty()) return false;
  const IntPoint& f = line.path.front();
  const IntPoint& b = line.path.back();
  if (f.X != b.X || f.Y != b.Y) return false;
  remove_gap(index);
  line.active = false;
  Path ring = std::move(line.path);
  ring.pop_back();
  polys.push_back(std::move(ring));
  return true;
}

// Replaces the contents of `paths`. Inputs never joined come first in their old order, then the
// joined paths in the order they were made.
void LinkOpenPoly::get_unlinked_paths(Polygons& paths) const {
  Polygons open;
  for (const line_str_t& line : m_lines)
    if (line.active) open.push_back(line.path);
  paths = std::move(open);
}

}  // namespace zrslicer
