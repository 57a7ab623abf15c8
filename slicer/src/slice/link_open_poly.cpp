#include "zrslicer/link_open_poly.h"

#include <algorithm>
#include <cmath>
#include <utility>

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
  if (a.line1 != b.line1) return a.line1 < b.line1;
  if (a.line2 != b.line2) return a.line2 < b.line2;
  if (a.end1 != b.end1) return !a.end1;
  if (a.end2 != b.end2) return !a.end2;
  return false;
}

void append_reversed(Path& to, const Path& from) { to.insert(to.end(), from.rbegin(), from.rend()); }

}  // namespace

bool LinkOpenPoly::line_str_gap_t::operator<(const line_str_gap_t& other) const {
  return beats(other, *this);
}

Polygons LinkOpenPoly::link_open_polys(const Polygons& paths, Polygons& remaining, float maxGap,
                                       float maxRatio) {
  Polygons polys;
  // A gap limit beyond the 32-bit range bridges everything anyway.
  const float gap = std::min(std::max(maxGap, 0.f), 2147483520.f);
  init(paths, static_cast<int32_t>(gap), maxRatio, polys);
  for (;;) {
    const int32_t joined = link_best_gap();
    if (joined < 0) break;
    try_make_poly(joined, polys);
  }
  get_unlinked_paths(remaining);
  return polys;
}

void LinkOpenPoly::init(const Polygons& paths, int32_t maxGap, float maxRatio, Polygons& polys) {
  m_maxGap = maxGap;
  m_maxRatio = maxRatio;
  m_grid.reset(new GridMap<line_str_terminal_t>(maxGap));
  m_lines.clear();
  m_gaps.clear();
  m_lines.reserve(paths.size() * 2);
  for (const Path& path : paths) {
    line_str_t line;
    line.path = path;
    line.length = static_cast<float>(Polygon::length(path, false));
    line.active = !path.empty();
    m_lines.push_back(std::move(line));
  }
  const auto count = static_cast<int32_t>(m_lines.size());
  for (int32_t i = 0; i < count; ++i) try_make_poly(i, polys);
  for (int32_t i = 0; i < count; ++i)
    if (m_lines[size_t(i)].active) insert_terminal(i);
  for (int32_t i = 0; i < count; ++i)
    if (m_lines[size_t(i)].active) insert_gap(i);
}

const IntPoint& LinkOpenPoly::end_point(int32_t index, bool front) const {
  const Path& path = m_lines[size_t(index)].path;
  return front ? path.front() : path.back();
}

void LinkOpenPoly::insert_terminal(int32_t index) {
  const IntPoint& f = end_point(index, true);
  const IntPoint& b = end_point(index, false);
  m_grid->insert(f.X, f.Y, {index, true});
  m_grid->insert(b.X, b.Y, {index, false});
}

void LinkOpenPoly::insert_gap(int32_t index) {
  // Each pair is looked at once, from the later path; a path's own two
  // ends are paired both ways.
  for (const bool front : {true, false}) {
    const IntPoint& p = end_point(index, front);
    for (const line_str_terminal_t& t : m_grid->get_nearby(p.X, p.Y)) {
      if (t.index > index || (t.index == index && t.front == front)) continue;
      make_gap(index, front, t.index, t.front);
    }
  }
}

void LinkOpenPoly::make_gap(int32_t index, bool front, int32_t other, bool otherFront) {
  const IntPoint& p = end_point(index, front);
  const IntPoint& q = end_point(other, otherFront);
  const double dx = double(p.X - q.X);
  const double dy = double(p.Y - q.Y);
  const auto distance = static_cast<float>(std::sqrt(dx * dx + dy * dy));
  if (!(static_cast<float>(m_maxGap) >= distance)) return;
  const float ratio =
      distance / (m_lines[size_t(index)].length + m_lines[size_t(other)].length + distance);
  // Two ends of paths without length give no ratio and are never joined.
  if (!(m_maxRatio >= ratio)) return;
  m_gaps.push_back({index, other, front, otherFront, distance, ratio});
  std::push_heap(m_gaps.begin(), m_gaps.end());
}

void LinkOpenPoly::remove_gap(int32_t index) {
  const Path& path = m_lines[size_t(index)].path;
  if (path.empty()) return;
  const auto same = [index](const line_str_terminal_t& t) { return t.index == index; };
  m_grid->erase_if(path.front().X, path.front().Y, same);
  m_grid->erase_if(path.back().X, path.back().Y, same);
}

int32_t LinkOpenPoly::link_best_gap() {
  while (!m_gaps.empty()) {
    std::pop_heap(m_gaps.begin(), m_gaps.end());
    const line_str_gap_t gap = m_gaps.back();
    m_gaps.pop_back();
    // Gaps of retired paths are left in the heap until they come up.
    if (!m_lines[size_t(gap.line1)].active || !m_lines[size_t(gap.line2)].active) continue;
    const int32_t joined = link_line_str(gap);
    insert_terminal(joined);
    insert_gap(joined);
    return joined;
  }
  return -1;
}

int32_t LinkOpenPoly::link_line_str(const line_str_gap_t& gap) {
  Path path;
  if (gap.line1 == gap.line2) {
    path = m_lines[size_t(gap.line1)].path;
    path.push_back(path.front());
  } else {
    path = link_line_str_point2(gap);
  }
  for (const int32_t old : {gap.line1, gap.line2}) {
    if (!m_lines[size_t(old)].active) continue;
    m_lines[size_t(old)].active = false;
    remove_gap(old);
  }
  line_str_t line;
  line.length = static_cast<float>(Polygon::length(path, false));
  line.path = std::move(path);
  m_lines.push_back(std::move(line));
  return static_cast<int32_t>(m_lines.size() - 1);
}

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

void LinkOpenPoly::get_unlinked_paths(Polygons& paths) const {
  Polygons open;
  for (const line_str_t& line : m_lines)
    if (line.active) open.push_back(line.path);
  paths = std::move(open);
}

}  // namespace zrslicer
