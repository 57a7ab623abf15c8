#include "export/ring_nesting.h"

#include <algorithm>
#include <cmath>

namespace zrslicer {

namespace {

using i128 = __int128;

// Within it the exact tests below hold in 64 bits and an edge's points in
// 32 (a kilometre in micrometres); beyond it the union decides.
constexpr int64_t k_maxCoord = int64_t(1) << 30;
// A grid cell holding more edges than this, or more pair tests over the
// whole layer than a few per edge, says the layer is better united.
constexpr std::size_t k_maxCellEdges = 256;
constexpr std::size_t k_maxNesting = 1000;
constexpr std::size_t k_maxTiedSiblings = 64;

struct edge_t {
  // Made in place: a copy of the whole record costs more than its fields.
  edge_t(int64_t ax_, int64_t ay_, int64_t bx_, int64_t by_, uint32_t ring_, uint32_t index_)
      : ax(int32_t(ax_)), ay(int32_t(ay_)), bx(int32_t(bx_)), by(int32_t(by_)), ring(ring_), index(index_) {}
  // Half the bytes of 64-bit points: the check reads every edge a few times.
  int32_t ax, ay, bx, by;
  uint32_t ring;
  uint32_t index;  // of its first point in the ring
};

struct ring_t {
  AABB2i box;
  i128 area2 = 0;  // twice the signed area
  uint32_t count = 0;
  int32_t parent = -1;
  std::vector<uint32_t> containers;  // rings whose crossings are odd
};

// Points within k_maxCoord: each product below 2^62, the difference exact.
int64_t cross(int64_t ax, int64_t ay, int64_t bx, int64_t by, int64_t cx, int64_t cy) {
  return (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
}

int sign(int64_t v) { return (v > 0) - (v < 0); }

// Twice the signed area a ring's edge adds; below 2^61 within k_maxCoord.
int64_t area_term(const IntPoint& a, const IntPoint& b) { return a.X * b.Y - b.X * a.Y; }

// For a point known to be on the line of e.
bool within(const edge_t& e, int64_t x, int64_t y) {
  return std::min(e.ax, e.bx) <= x && x <= std::max(e.ax, e.bx) && std::min(e.ay, e.by) <= y &&
         y <= std::max(e.ay, e.by);
}

// Crossing or touching, ends included.
bool meet(const edge_t& p, const edge_t& q) {
  if (std::max(p.ax, p.bx) < std::min(q.ax, q.bx) || std::max(q.ax, q.bx) < std::min(p.ax, p.bx) ||
      std::max(p.ay, p.by) < std::min(q.ay, q.by) || std::max(q.ay, q.by) < std::min(p.ay, p.by))
    return false;
  const int o1 = sign(cross(p.ax, p.ay, p.bx, p.by, q.ax, q.ay));
  const int o2 = sign(cross(p.ax, p.ay, p.bx, p.by, q.bx, q.by));
  const int o3 = sign(cross(q.ax, q.ay, q.bx, q.by, p.ax, p.ay));
  const int o4 = sign(cross(q.ax, q.ay, q.bx, q.by, p.bx, p.by));
  if (o1 * o2 < 0 && o3 * o4 < 0) return true;
  return (o1 == 0 && within(p, q.ax, q.ay)) || (o2 == 0 && within(p, q.bx, q.by)) ||
         (o3 == 0 && within(q, p.ax, p.ay)) || (o4 == 0 && within(q, p.bx, p.by));
}

// (a, b, c) on one line with b between a and c.
bool straight(const IntPoint& a, const IntPoint& b, const IntPoint& c, bool& spike) {
  if (cross(a.X, a.Y, b.X, b.Y, c.X, c.Y) != 0) return false;
  const bool between = (std::min(a.X, c.X) <= b.X && b.X <= std::max(a.X, c.X)) &&
                       (std::min(a.Y, c.Y) <= b.Y && b.Y <= std::max(a.Y, c.Y)) && a != c;
  spike = spike || !between;
  return true;
}

// The ring as the union keeps it: repeated points and points on a straight
// run dropped. Such points go whatever order they are dropped in; a ring
// that turns back on itself (a spike) changes with that order, and false
// says so.
bool clean_ring(const Path& ring, Path& out) {
  out.clear();
  bool spike = false;
  for (const IntPoint& p : ring) {
    if (!out.empty() && out.back() == p) continue;
    while (out.size() >= 2 && straight(out[out.size() - 2], out.back(), p, spike)) {
      out.pop_back();
      if (spike) return false;
    }
    if (!out.empty() && out.back() == p) continue;
    out.push_back(p);
  }
  // Around the join of the last point with the first.
  for (bool again = true; again && out.size() >= 3;) {
    again = false;
    const std::size_t n = out.size();
    if (out[n - 1] == out[0] || straight(out[n - 2], out[n - 1], out[0], spike)) {
      out.pop_back();
      again = true;
    } else if (straight(out[n - 1], out[0], out[1], spike)) {
      out.erase(out.begin());
      again = true;
    }
    if (spike) return false;
  }
  return out.size() >= 3;
}

// Rings the union would keep: three points or more after cleaning, an
// area, coordinates the exact tests can hold.
bool read_rings(const ring_refs_t& rings, std::vector<ring_t>& info, std::vector<edge_t>& edges,
                std::vector<Path>& cleaned, Path& clean) {
  // Reset in place: each ring's list of containers keeps its memory.
  info.resize(rings.size());
  for (ring_t& in : info) {
    in.box = AABB2i();
    in.area2 = 0;
    in.count = 0;
    in.parent = -1;
    in.containers.clear();
  }
  edges.clear();
  // Emptied one by one, so each keeps its memory for the next layer.
  if (cleaned.size() > rings.size()) cleaned.resize(rings.size());
  for (Path& ring : cleaned) ring.clear();
  cleaned.resize(rings.size());
  std::size_t total = 0;
  for (const Path* ring : rings) total += ring->size();
  if (total >= UINT32_MAX) return false;
  edges.reserve(total);
  // |x| and |y| below k_maxCoord, each as one unsigned comparison.
  auto outside = [](const IntPoint& a) {
    const uint64_t span = uint64_t(2 * k_maxCoord - 1);
    const uint64_t shift = uint64_t(k_maxCoord - 1);
    return (uint64_t(a.X) + shift >= span) | (uint64_t(a.Y) + shift >= span);
  };
  auto add_edges = [&](const Path& ring, ring_t& in, uint32_t r) {
    const std::size_t n = ring.size();
    in.count = uint32_t(n);
    for (std::size_t i = 0; i < n; ++i) {
      const IntPoint& a = ring[i];
      const IntPoint& b = ring[i + 1 < n ? i + 1 : 0];
      in.box.merge(a);
      in.area2 += area_term(a, b);
      edges.emplace_back(a.X, a.Y, b.X, b.Y, r, uint32_t(i));
    }
  };
  for (std::size_t r = 0; r < rings.size(); ++r) {
    const Path& given = *rings[r];
    const std::size_t n = given.size();
    if (n < 3) return false;  // nothing left once cleaned
    ring_t& in = info[r];
    // One pass over the points as given while none repeats and no three
    // lie on a line, which is nearly always.
    const std::size_t mark = edges.size();
    // Every point is checked before it takes part in a product: the first
    // two here, the others as c.
    if (outside(given[0]) || outside(given[1])) return false;
    std::size_t i = 0;
    for (; i < n; ++i) {
      const IntPoint& a = given[i];
      const IntPoint& b = given[i + 1 < n ? i + 1 : 0];
      const IntPoint& c = given[i + 2 < n ? i + 2 : i + 2 - n];
      if (outside(c)) return false;
      if (a == b || cross(a.X, a.Y, b.X, b.Y, c.X, c.Y) == 0) break;
      in.box.merge(a);
      in.area2 += area_term(a, b);
      edges.emplace_back(a.X, a.Y, b.X, b.Y, uint32_t(r), uint32_t(i));
    }
    if (i < n) {
      for (; i < n; ++i)
        if (outside(given[i])) return false;
      edges.erase(edges.begin() + std::ptrdiff_t(mark), edges.end());
      in = ring_t();
      if (!clean_ring(given, clean)) return false;
      cleaned[r].swap(clean);
      add_edges(cleaned[r], in, uint32_t(r));
    } else {
      in.count = uint32_t(n);
    }
    if (in.area2 == 0) return false;
  }
  return true;
}

// Consecutive edges of one ring, tested against others as a whole first.
struct item_t {
  AABB2i box;
  uint32_t first, count;
  uint8_t heads = 0;  // the ways every edge of it heads, as heading() gives them
  uint32_t ring = 0;
};

struct span_t {
  int64_t lo, hi;
  uint32_t edge;
};

// Buffers of one thread, kept from layer to layer: taking fresh memory for
// every layer costs more than the work done in it.
struct scratch_t {
  std::vector<ring_t> info;
  std::vector<edge_t> edges;
  std::vector<std::pair<uint32_t, uint32_t>> filed;
  std::vector<uint32_t> start, fill, inCell, byY;
  std::vector<span_t> spans;
  std::vector<item_t> items;
  std::vector<int64_t> ys;
  std::vector<std::size_t> rowStart;
  std::vector<std::vector<uint32_t>> children;
  Path clean;

  // A huge layer's buffers are not held on to.
  void release_if_large() {
    if (edges.capacity() > (std::size_t(1) << 20)) *this = scratch_t();
  }
};

scratch_t& scratch() {
  thread_local scratch_t buffers;
  return buffers;
}

bool neighbours(const std::vector<ring_t>& info, const edge_t& e, const edge_t& f) {
  if (e.ring != f.ring) return false;
  const uint32_t last = info[e.ring].count - 1;
  return e.index + 1 == f.index || f.index + 1 == e.index || (e.index == last && f.index == 0) ||
         (f.index == last && e.index == 0);
}


constexpr uint32_t k_itemEdges = 8;

bool boxes_meet(const edge_t& p, const edge_t& q) {
  return std::max(p.ax, p.bx) >= std::min(q.ax, q.bx) && std::max(q.ax, q.bx) >= std::min(p.ax, p.bx) &&
         std::max(p.ay, p.by) >= std::min(q.ay, q.by) && std::max(q.ay, q.by) >= std::min(p.ay, p.by);
}

bool edge_in(const edge_t& e, const AABB2i& box) {
  return std::max(e.ax, e.bx) >= box.minX && std::min(e.ax, e.bx) <= box.maxX &&
         std::max(e.ay, e.by) >= box.minY && std::min(e.ay, e.by) <= box.maxY;
}

// The ways every edge of the run heads, never standing still along that
// axis: 1 towards +x, 2 towards -x, 4 towards +y, 8 towards -y. Along
// such a way each edge's span lies beyond the spans of the edges before it,
// so edges two or more apart in the run have boxes apart.
uint8_t heading(const edge_t* run, uint32_t count) {
  uint8_t ways = 15;
  for (uint32_t i = 0; i < count && ways != 0; ++i) {
    const int64_t dx = int64_t(run[i].bx) - run[i].ax, dy = int64_t(run[i].by) - run[i].ay;
    ways &= uint8_t((dx > 0 ? 1 : 0) | (dx < 0 ? 2 : 0) | (dy > 0 ? 4 : 0) | (dy < 0 ? 8 : 0));
  }
  return ways;
}

// q's edges come right after p's in the same ring, or p's after q's.
bool follow(const item_t& p, const item_t& q) {
  return (p.first + p.count == q.first || q.first + q.count == p.first) && p.ring == q.ring;
}

// No two edges meet but neighbours in a ring at their shared point: runs
// of a few edges are filed into a grid of about two cells per run, and
// runs whose boxes overlap in a cell have their edges tested pair by pair.
bool edges_apart(const std::vector<ring_t>& info, const std::vector<edge_t>& edges) {
  scratch_t& work = scratch();
  const std::size_t count = edges.size();
  if (count > (std::size_t(1) << 26)) return false;
  std::size_t tests = 0;
  const std::size_t maxTests = 64 * count + 65536;
  auto test = [&](const edge_t& p, const edge_t& q) {
    ++tests;
    return boxes_meet(p, q) && !neighbours(info, p, q) && meet(p, q);
  };

  // The runs, each ring's edges in order; within a run every pair once.
  std::vector<item_t>& items = work.items;
  items.clear();
  AABB2i all;
  for (const ring_t& r : info) all.merge(r.box);
  for (std::size_t k = 0; k < count;) {
    const uint32_t ring = edges[k].ring;
    item_t item{AABB2i(), uint32_t(k), 0, 0, ring};
    while (k < count && edges[k].ring == ring && item.count < k_itemEdges) {
      item.box.merge(IntPoint(edges[k].ax, edges[k].ay));
      item.box.merge(IntPoint(edges[k].bx, edges[k].by));
      ++item.count;
      ++k;
    }
    item.heads = heading(&edges[item.first], item.count);
    if (item.heads != 0) {
      tests += item.count > 2 ? std::size_t(item.count - 1) * (item.count - 2) / 2 : 0;
    } else {
      for (uint32_t i = 0; i < item.count; ++i)
        for (uint32_t j = i + 2; j < item.count; ++j)
          if (test(edges[item.first + i], edges[item.first + j])) return false;
    }
    items.push_back(item);
  }

  const double width = double(all.maxX - all.minX) + 1;
  const double height = double(all.maxY - all.minY) + 1;
  const double cell = std::max(1.0, std::sqrt(width * height / (2.0 * double(items.size()))));
  const auto nx = std::size_t(width / cell) + 1;
  const auto ny = std::size_t(height / cell) + 1;
  if (double(nx) * double(ny) > 8.0 * double(items.size()) + 4096) return false;
  auto column = [&](int64_t x) {
    return std::size_t(std::clamp(double(x - all.minX) / cell, 0.0, double(nx - 1)));
  };
  auto row = [&](int64_t y) {
    return std::size_t(std::clamp(double(y - all.minY) / cell, 0.0, double(ny - 1)));
  };

  // (cell, run) for every cell a run's box covers; a run of long edges
  // is filed as one run per edge, each by its box.
  std::vector<std::pair<uint32_t, uint32_t>>& filed = work.filed;
  filed.clear();
  const std::size_t maxFiled = 16 * items.size() + 4096;
  // A lone edge only by the cells along it in each row of cells, with one
  // more either side against rounding, so a long slanted edge files a band.
  auto file = [&](uint32_t k) {
    const item_t& item = items[k];
    const AABB2i& box = item.box;
    const std::size_t c0 = column(box.minX), c1 = column(box.maxX);
    const std::size_t r0 = row(box.minY), r1 = row(box.maxY);
    const edge_t& e = edges[item.first];
    const bool slanted = item.count == 1 && e.ay != e.by && r0 != r1;
    for (std::size_t r = r0; r <= r1; ++r) {
      std::size_t from = c0, to = c1;
      if (slanted) {
        const double y0 = std::max(double(box.minY), double(all.minY) + double(r) * cell);
        const double y1 = std::min(double(box.maxY), double(all.minY) + double(r + 1) * cell);
        const double slope = double(e.bx - e.ax) / double(e.by - e.ay);
        const double x0 = double(e.ax) + (y0 - double(e.ay)) * slope;
        const double x1 = double(e.ax) + (y1 - double(e.ay)) * slope;
        from = std::max(c0, column(int64_t(std::floor(std::min(x0, x1)))));
        to = std::min(c1, column(int64_t(std::ceil(std::max(x0, x1)))));
        from = from > c0 ? from - 1 : from;
        to = to < c1 ? to + 1 : to;
      }
      for (std::size_t c = from; c <= to; ++c) filed.emplace_back(uint32_t(r * nx + c), k);
      if (filed.size() > maxFiled) return false;
    }
    return true;
  };
  for (std::size_t k = 0, runs = items.size(); k < runs; ++k) {
    const item_t run = items[k];
    const bool wide = column(run.box.maxX) - column(run.box.minX) > 2 || row(run.box.maxY) - row(run.box.minY) > 2;
    if (!wide || run.count == 1) {
      if (!file(uint32_t(k))) return false;
      continue;
    }
    for (uint32_t i = 0; i < run.count; ++i) {
      const edge_t& e = edges[run.first + i];
      item_t one{AABB2i(), run.first + i, 1, heading(&e, 1), e.ring};
      one.box.merge(IntPoint(e.ax, e.ay));
      one.box.merge(IntPoint(e.bx, e.by));
      if (i == 0) {
        items[k] = one;
        if (!file(uint32_t(k))) return false;
      } else {
        items.push_back(one);
        if (!file(uint32_t(items.size() - 1))) return false;
      }
    }
  }

  // Counting sort by cell.
  std::vector<uint32_t>& start = work.start;
  start.assign(nx * ny + 1, 0);
  for (const auto& f : filed) ++start[f.first + 1];
  for (std::size_t c = 1; c < start.size(); ++c) start[c] += start[c - 1];
  std::vector<uint32_t>& inCell = work.inCell;
  inCell.resize(filed.size());
  {
    std::vector<uint32_t>& fill = work.fill;
    fill.assign(start.begin(), start.end() - 1);
    for (const auto& f : filed) inCell[fill[f.first]++] = f.second;
  }

  // Per cell, the runs sorted along the cell's longer spread and swept:
  // only runs that overlap along it are looked into.
  std::vector<span_t>& spans = work.spans;
  for (std::size_t c = 0; c + 1 < start.size(); ++c) {
    const std::size_t b = start[c], e = start[c + 1];
    if (e - b < 2) continue;
    if (e - b > k_maxCellEdges) return false;
    AABB2i spread;
    for (std::size_t i = b; i < e; ++i) spread.merge(items[inCell[i]].box);
    const bool alongX = spread.maxX - spread.minX >= spread.maxY - spread.minY;
    spans.clear();
    for (std::size_t i = b; i < e; ++i) {
      const AABB2i& box = items[inCell[i]].box;
      spans.push_back(alongX ? span_t{box.minX, box.maxX, inCell[i]} : span_t{box.minY, box.maxY, inCell[i]});
    }
    std::sort(spans.begin(), spans.end(), [](const span_t& u, const span_t& v) { return u.lo < v.lo; });
    for (std::size_t i = 0; i < spans.size(); ++i)
      for (std::size_t j = i + 1; j < spans.size() && spans[j].lo <= spans[i].hi; ++j) {
        const item_t& p = items[spans[i].edge];
        const item_t& q = items[spans[j].edge];
        if (!p.box.overlaps(q.box)) continue;
        // Two runs one after the other heading one way make one such run:
        // its edges meet only where they join.
        if ((p.heads & q.heads) != 0 && follow(p, q)) continue;
        // Only edges reaching into the other run's box can meet it.
        uint32_t near[k_itemEdges];
        uint32_t nearCount = 0;
        for (uint32_t v = 0; v < q.count; ++v)
          if (edge_in(edges[q.first + v], p.box)) near[nearCount++] = q.first + v;
        if (nearCount == 0) continue;
        for (uint32_t u = 0; u < p.count; ++u) {
          const edge_t& pe = edges[p.first + u];
          if (!edge_in(pe, q.box)) continue;
          for (uint32_t v = 0; v < nearCount; ++v)
            if (test(pe, edges[near[v]])) return false;
        }
        if (tests > maxTests) return false;
      }
  }
  return true;
}

bool box_within(const AABB2i& inner, const AABB2i& outer) {
  return outer.minX <= inner.minX && inner.maxX <= outer.maxX && outer.minY <= inner.minY &&
         inner.maxY <= outer.maxY;
}

// Which rings hold which: a ray from the first point of each ring towards
// +x, its crossings with every other ring counted by parity. The rings do
// not meet, so a point of a ring is inside another ring or outside it.
bool find_containers(const ring_refs_t& rings, const std::vector<Path>& cleaned, std::vector<ring_t>& info,
                     const std::vector<edge_t>& edges) {
  auto first = [&](std::size_t r) -> const IntPoint& { return (cleaned[r].empty() ? *rings[r] : cleaned[r])[0]; };
  const std::size_t n = rings.size();
  std::vector<uint32_t>& byY = scratch().byY;
  byY.resize(n);
  for (std::size_t r = 0; r < n; ++r) byY[r] = uint32_t(r);
  std::sort(byY.begin(), byY.end(), [&](uint32_t a, uint32_t b) {
    return first(a).Y != first(b).Y ? first(a).Y < first(b).Y : a < b;
  });
  // The queries' heights, each once, and where each height's queries start
  // in byY: a row of bores shares one height.
  std::vector<int64_t>& ys = scratch().ys;
  std::vector<std::size_t>& rowStart = scratch().rowStart;
  ys.clear();
  rowStart.clear();
  for (std::size_t k = 0; k < n; ++k) {
    const int64_t y = first(byY[k]).Y;
    if (ys.empty() || ys.back() != y) {
      ys.push_back(y);
      rowStart.push_back(k);
    }
  }
  const std::size_t rows = ys.size();
  rowStart.push_back(n);

  std::size_t visits = 0;
  const std::size_t maxVisits = 64 * edges.size() + 65536;
  // The first height at or above `y`, walked from the last answer: the
  // edges of a ring come one after the other, so it moves a little a time.
  std::size_t at = 0;
  auto first_at = [&](int64_t y) {
    while (at > 0 && ys[at - 1] >= y) --at;
    while (at < rows && ys[at] < y) ++at;
    return at;
  };
  for (const edge_t& e : edges) {
    if (e.ay == e.by) continue;
    const int64_t ylo = std::min(e.ay, e.by), yhi = std::max(e.ay, e.by);
    // Half open, so a ray through a vertex counts one of its edges.
    const std::size_t lo = first_at(ylo);
    if (lo == rows || ys[lo] >= yhi) continue;
    std::size_t hi = lo + 1;
    while (hi < rows && ys[hi] < yhi) ++hi;
    std::size_t k = rowStart[lo];
    const std::size_t end = rowStart[hi];
    visits += end - k;
    if (visits > maxVisits) return false;
    const ring_t& holder = info[e.ring];
    for (; k < end; ++k) {
      const uint32_t q = byY[k];
      if (q == e.ring || !box_within(info[q].box, holder.box)) continue;
      const IntPoint& p = first(q);
      const int64_t dy = int64_t(e.by) - e.ay;
      const int64_t ahead = (e.ax - p.X) * dy + (p.Y - e.ay) * (int64_t(e.bx) - e.ax);
      if (ahead == 0) return false;  // on the edge: the rings meet
      if ((ahead > 0) != (dy > 0)) continue;
      std::vector<uint32_t>& held = info[q].containers;
      const auto at = std::find(held.begin(), held.end(), e.ring);
      if (at == held.end()) {
        held.push_back(e.ring);
      } else {
        *at = held.back();
        held.pop_back();
      }
    }
  }
  return true;
}

i128 magnitude(i128 v) { return v < 0 ? -v : v; }

}  // namespace

bool nest_rings(const ring_refs_t& rings, double apartX, double apartY, nested_rings_t& out) {
  std::vector<std::vector<uint32_t>>& parts = out.parts;
  parts.clear();
  // The cleaned rings keep their memory for the next layer.
  if (rings.empty()) {
    out.cleaned.clear();
    return true;
  }
  scratch_t& work = scratch();
  struct release_t {
    scratch_t& work;
    ~release_t() { work.release_if_large(); }
  } release{work};
  std::vector<ring_t>& info = work.info;
  std::vector<edge_t>& edges = work.edges;
  if (!read_rings(rings, info, edges, out.cleaned, work.clean) || !edges_apart(info, edges) ||
      !find_containers(rings, out.cleaned, info, edges))
    return false;

  // Nested rings wind by turns, outer rings counter-clockwise: then the
  // union's non-zero fill is the even-odd one and keeps every ring.
  const std::size_t n = rings.size();
  std::vector<std::vector<uint32_t>>& children = work.children;  // the last: the top level
  for (std::vector<uint32_t>& list : children) list.clear();
  children.resize(n + 1);
  for (std::size_t r = 0; r < n; ++r) {
    ring_t& ring = info[r];
    const std::size_t depth = ring.containers.size();
    if (depth > k_maxNesting) return false;
    if ((depth % 2 == 0) != (ring.area2 > 0)) return false;
    for (const uint32_t c : ring.containers)
      if (ring.parent < 0 || magnitude(info[c].area2) < magnitude(info[size_t(ring.parent)].area2))
        ring.parent = int32_t(c);
    if (ring.parent >= 0 && info[size_t(ring.parent)].containers.size() + 1 != depth) return false;
    children[ring.parent < 0 ? n : size_t(ring.parent)].push_back(uint32_t(r));
  }

  // The union makes a ring's output where its sweep meets the ring's
  // largest y first, so siblings come in falling largest y. Equal heights
  // come in the order of its unstable sort: harmless only for siblings too
  // far apart to share a pixel.
  for (std::vector<uint32_t>& list : children) {
    std::sort(list.begin(), list.end(), [&](uint32_t a, uint32_t b) {
      return info[a].box.maxY != info[b].box.maxY ? info[a].box.maxY > info[b].box.maxY : a < b;
    });
    for (std::size_t i = 0; i < list.size();) {
      std::size_t j = i + 1;
      while (j < list.size() && info[list[j]].box.maxY == info[list[i]].box.maxY) ++j;
      if (j - i > k_maxTiedSiblings) return false;
      for (std::size_t a = i; a < j; ++a)
        for (std::size_t b = a + 1; b < j; ++b) {
          const AABB2i& p = info[list[a]].box;
          const AABB2i& q = info[list[b]].box;
          const double gapX = double(std::max(p.minX - q.maxX, q.minX - p.maxX));
          const double gapY = double(std::max(p.minY - q.maxY, q.minY - p.maxY));
          if (!(gapX > apartX) && !(gapY > apartY)) return false;
        }
      i = j;
    }
  }

  // As Polygon::split lists them: per outer ring, the parts inside its
  // holes first, then the ring with its holes.
  struct frame_t {
    uint32_t outer;
    std::size_t hole;
  };
  std::vector<frame_t> stack;
  auto push_level = [&](const std::vector<uint32_t>& outers) {
    for (auto it = outers.rbegin(); it != outers.rend(); ++it) stack.push_back({*it, 0});
  };
  push_level(children[n]);
  while (!stack.empty()) {
    frame_t& top = stack.back();
    const std::vector<uint32_t>& holes = children[top.outer];
    if (top.hole < holes.size()) {
      const uint32_t hole = holes[top.hole++];
      push_level(children[hole]);
      continue;
    }
    std::vector<uint32_t> part;
    part.reserve(holes.size() + 1);
    part.push_back(top.outer);
    part.insert(part.end(), holes.begin(), holes.end());
    parts.push_back(std::move(part));
    stack.pop_back();
  }
  return true;
}

bool nest_rings(const Polygons& rings, double apartX, double apartY, nested_rings_t& out) {
  ring_refs_t refs;
  refs.reserve(rings.size());
  for (const Path& ring : rings) refs.push_back(&ring);
  return nest_rings(refs, apartX, apartY, out);
}

}  // namespace zrslicer
