/*
 * Cuts lines to a band and trims their ends down to the stretch that follows a reference path. For
 * each line the segments are compared with the direction of the reference, bent ends are cut off,
 * and then ends that run away from the reference. These steps narrow one shared pair of point
 * indexes, front and back, in that order. A line along an open reference whose ends form no good
 * corner may then be shortened by length. init_vals() must run first, since it sets the length
 * margin and the band width.
 */
#include "zrslicer/die_hole_outline_trim.h"

#include <cmath>

#include "zrslicer/boost_geo.h"
#include "zrslicer/polygon.h"

namespace zrslicer {

namespace {

constexpr float k_straightCos = 0.9848077f;  // cos 10°
constexpr float k_sharpCos = 0.49999997f;    // cos 60° in single precision
constexpr float k_minAligned = 250.f;        // µm

// Cosine of the angle between two vectors; 0 when either has no length.
float cosine(const IntPoint& u, const IntPoint& v) {
  const double ux = double(u.X), uy = double(u.Y), vx = double(v.X), vy = double(v.Y);
  const double n = std::sqrt(ux * ux + uy * uy) * std::sqrt(vx * vx + vy * vy);
  if (n == 0.) return 0.f;
  return float((ux * vx + uy * vy) / n);
}

IntPoint minus(const IntPoint& a, const IntPoint& b) { return IntPoint(a.X - b.X, a.Y - b.Y); }

float segment_length(const IntPoint& a, const IntPoint& b) {
  const double dx = double(b.X - a.X), dy = double(b.Y - a.Y);
  return float(std::sqrt(dx * dx + dy * dy));
}

// Slope of the distance to the reference along a segment; a segment of no
// length has none.
double slope(double from, double to, float length) { return length > 0.f ? (from - to) / length : 0.; }

}  // namespace

Polygons linestr_pieces_in(const Path& line, const Polygons& band) {
  Polygons pieces;
  if (line.size() < 2 || band.empty()) return pieces;
  // Boost takes one polygon with its holes; a band may be several.
  for (const Polygons& part : Polygon::split(band)) {
    Polygons in = BoostGeo::intersect_linestr_poly(line, part);
    pieces.insert(pieces.end(), in.begin(), in.end());
  }
  return pieces;
}

Polygons linestr_pieces_outside(const Path& line, const Polygons& band) {
  Polygons pieces;
  // A line of one point gives no pieces, which get_overlaped_linestr() takes as lying wholly
  // inside the band.
  if (line.size() < 2) return pieces;
  pieces.push_back(line);
  // Outside the band means outside every part of it, so each part cuts what the parts before it
  // left over. Inside, the pieces of the separate parts are simply collected.
  for (const Polygons& part : Polygon::split(band)) {
    Polygons rest;
    for (const Path& piece : pieces) {
      Polygons out = BoostGeo::difference_linestr_poly(piece, part);
      rest.insert(rest.end(), out.begin(), out.end());
    }
    pieces.swap(rest);
    if (pieces.empty()) break;
  }
  return pieces;
}

void DieHoleOutlineTrim::init_vals(const slicer_config_t& config) {
  len_margin = int(config.layerHeight * 1000.f);
  band_width = len_margin;
}

void DieHoleOutlineTrim::trim_incomplete_holes_linestrs(const Path& reference, bool closed, const Path& top,
                                                        Polygons& lines) const {
  for (Path& line : lines) {
    if (line.size() < 2) {
      line.clear();
      continue;
    }
    // Both are indexes of points and both ends are kept: front 1 and back 4 leave four points.
    // When they meet or cross, no segment remains and the line is cleared.
    int front = 0, back = int(line.size()) - 1;
    const bool good = get_valid_front_back(line, reference, closed, front, back);
    if (front < back) {
      if (front != 0 || back != int(line.size()) - 1)
        line = Path(line.begin() + front, line.begin() + back + 1);
    } else {
      line.clear();
    }
    if (!good && !closed && !top.empty()) trim_top_linestr_by_len(reference, top, line);
  }
  Polygon::removeInvalidElem(lines, 2);
}

// Returns whether the ends form a good corner. With too few points or no reference it returns
// false and leaves front and back as they were, so the line stays whole.
bool DieHoleOutlineTrim::get_valid_front_back(const Path& line, const Path& reference, bool closed, int& front,
                                              int& back) const {
  const std::size_t m = line.size() < 2 ? 0 : line.size() - 1;
  if (m == 0 || reference.empty()) return false;
  // Segment i joins points i and i + 1, so there is one segment fewer than there are points.
  std::vector<float> cosines(m), lengths(m);
  float along = 0.f;
  for (std::size_t i = 0; i < m; ++i) {
    cosines[i] = get_linestr_segment_angle(reference, closed, line[i], line[i + 1]);
    lengths[i] = segment_length(line[i], line[i + 1]);
    // Long segments weigh more in choosing the direction. Lengths 100 and 300 with cosines 0.9 and
    // -0.8 sum to -150, so the signs are turned to -0.9 and 0.8; the points keep their order.
    along += lengths[i] * cosines[i];
  }
  // Take the line in the reference's direction.
  if (along < 0.f)
    for (float& c : cosines) c = -c;

  Path ref = reference;
  // Without the repeated first point, distances near the closing edge would come out too large.
  if (closed) ref.push_back(reference.front());
  std::vector<double> dists(line.size());
  for (std::size_t i = 0; i < line.size(); ++i) dists[i] = BoostGeo::get_point_linestr_dist(line[i], ref);

  float total = 0.f;
  for (float l : lengths) total += l;
  // The distance step starts from the range the angle step leaves. `total` stays the length of the
  // whole line, so the limits do not shrink as ends are cut.
  get_valid_front_back_by_angle(cosines, lengths, total, front, back);
  get_valid_front_back_by_dist_delta(line, ref, dists, lengths, total, front, back);
  return is_good_corner(cosines, front, back);
}

// Compares the segment with the reference edges at one vertex, the one closest to either end of
// the segment; on a tie the vertex near b is used. The sign of the result tells whether the
// segment runs with the reference or against it.
float DieHoleOutlineTrim::get_linestr_segment_angle(const Path& reference, bool closed, const IntPoint& a,
                                                    const IntPoint& b) const {
  const int n = int(reference.size());
  if (n < 2) return 0.f;
  int64_t da = 0, db = 0;
  const int ia = Polygon::findClosestPoint(reference, a, da);
  const int ib = Polygon::findClosestPoint(reference, b, db);
  const int v = db <= da ? ib : ia;
  const IntPoint seg = minus(b, a);
  // Only one edge meets the first or last vertex of an open reference, and wrapping round would
  // invent an edge between its ends.
  if (!closed && (v == 0 || v == n - 1)) {
    const IntPoint edge = v == 0 ? minus(reference[1], reference[0]) : minus(reference[std::size_t(n - 1)],
                                                                             reference[std::size_t(n - 2)]);
    return cosine(seg, edge);
  }
  const IntPoint& prev = reference[std::size_t((v + n - 1) % n)];
  const IntPoint& next = reference[std::size_t((v + 1) % n)];
  const IntPoint& at = reference[std::size_t(v)];
  const float arriving = cosine(seg, minus(at, prev));
  const float leaving = cosine(seg, minus(next, at));
  // The edge more nearly parallel to the segment decides, with its sign kept: 0.3 and -0.9 give
  // -0.9.
  return std::fabs(arriving) > std::fabs(leaving) ? arriving : leaving;
}

void DieHoleOutlineTrim::get_valid_front_back_by_angle(const std::vector<float>& c, const std::vector<float>& l,
                                                       float total, int& front, int& back) const {
  const int m = int(c.size());
  // The search from each end stops once more than a fifth of the line's length has proved aligned,
  // so bends further in are left alone.
  const float limit = total / 5.f;
  // A bent stretch at an end is cut off unless enough aligned length
  // before it outweighs it.
  auto bent_end = [&](float aligned, float bent) {
    // With 300 aligned, a bent length of 250 is cut because the ratio is 1.2, while 150 is kept at
    // a ratio of 2.
    return aligned < k_minAligned || (bent > 0.f && aligned / bent < 1.5f);
  };
  {
    float aligned = 0.f, bent = 0.f;
    for (int i = front; i < m; ++i) {
      if (c[std::size_t(i)] > align_cos) aligned += l[std::size_t(i)];
      if (c[std::size_t(i)] < perp_cos) bent += l[std::size_t(i)];
      if (aligned > limit) break;
      // Cuts everything up to and including this segment, aligned segments before it too.
      if (c[std::size_t(i)] < perp_cos && bent_end(aligned, bent)) front = i + 1;
    }
  }
  {
    // The same from the back, where the segment that ends at point j has index j - 1.
    float aligned = 0.f, bent = 0.f;
    for (int j = back; j > 0; --j) {
      const std::size_t s = std::size_t(j - 1);
      if (c[s] > align_cos) aligned += l[s];
      if (c[s] < perp_cos) bent += l[s];
      if (aligned > limit) break;
      if (c[s] < perp_cos && bent_end(aligned, bent)) back = j - 1;
    }
  }
  while (front < m && c[std::size_t(front)] < align_cos) ++front;
  while (back > 0 && c[std::size_t(back - 1)] < align_cos) --back;
}

void DieHoleOutlineTrim::get_valid_front_back_by_dist_delta(const Path& line, const Path& reference,
                                                            const std::vector<double>& d,
                                                            const std::vector<float>& l, float total, int& front,
                                                            int& back) const {
  // Positive when the distance to the reference falls on the way inward, so the end runs away from
  // it. A drop from 40 to 10 over a length of 60 gives 0.5.
  auto forward = [&](int i) { return slope(d[std::size_t(i)], d[std::size_t(i + 1)], l[std::size_t(i)]); };
  auto backward = [&](int j) { return slope(d[std::size_t(j)], d[std::size_t(j - 1)], l[std::size_t(j - 1)]); };
  int f = front;
  float frontSum = 0.f;
  while (f < back && forward(f) >= steep_slope) frontSum += l[std::size_t(f++)];
  int b = back;
  float backSum = 0.f;
  if (f < back)
    while (b > f && backward(b) >= steep_slope) backSum += l[std::size_t(--b)];
  // f and b are only a trial until here. The steep ends must make up more than half of the line
  // and the rest must bend away from the reference; otherwise the range from the angle step
  // stands. Once accepted, the ends are cut further by the gentler limit.
  if (!(frontSum + backSum > total * 0.5f) || !is_linestr_trend_away(line, reference, f, b)) return;
  front = f;
  while (front < b && forward(front) >= gentle_slope) ++front;
  back = b;
  while (back > front && backward(back) >= gentle_slope) --back;
}

// Looks at the segment just outside each end of the kept range, or at the end segment itself where
// nothing was cut. A sharp turn scores 2 and a straight uncut end 1. Two straight ends reach only
// 2, so at least one sharp turn is needed.
bool DieHoleOutlineTrim::is_good_corner(const std::vector<float>& c, int front, int back) const {
  const int m = int(c.size());
  if (m == 0) return false;
  int score = 0;
  if (front == 0 && c[0] > k_straightCos)
    score += 1;
  else if (front > 0 && front <= m && c[std::size_t(front - 1)] < k_sharpCos)
    score += 2;
  if (back == m && c[std::size_t(m - 1)] > k_straightCos)
    score += 1;
  else if (back >= 0 && back < m && c[std::size_t(back)] < k_sharpCos)
    score += 2;
  return score > 2;
}

bool DieHoleOutlineTrim::is_linestr_trend_away(const Path& line, const Path& reference, int front, int back) const {
  if (front < 0 || back >= int(line.size()) || back - front < 1) return false;
  const Path stretch(line.begin() + front, line.begin() + back + 1);
  const Polygons near = linestr_pieces_in(reference, Polygon::offsetPath(stretch, band_width, false));
  if (near.empty()) return false;
  // The centroid of a curved line lies on its hollow side, so the vector from it to the nearest
  // point of the line shows which way the line bulges. A negative product means that the stretch
  // and the nearby reference bulge opposite ways.
  const IntPoint cs = BoostGeo::get_centroid_linestr(stretch);
  const IntPoint ps = Polygon::findClosestPos(Polygons{stretch}, false, cs);
  const IntPoint cn = BoostGeo::get_centroid_linestrs(near);
  const IntPoint pn = Polygon::findClosestPos(near, false, cn);
  const IntPoint u = minus(ps, cs), v = minus(pn, cn);
  return u.X * v.X + u.Y * v.Y < 0;
}

void DieHoleOutlineTrim::trim_top_linestr_by_len(const Path& reference, const Path& top, Path& line) const {
  double length = Polygon::length(line, false);
  // Only short lines are shortened: with a top outline 5000 long, anything over 1000 is left
  // alone.
  if (length > Polygon::length(top, true) / 5.) return;
  const double target = Polygon::length(reference, false) - len_margin;
  if (target < 10.) {
    line.clear();
    return;
  }
  Path w = reference;
  while (length > target) {
    // Half of the excess comes off each end of the reference, plus 10 so that a tiny excess cannot
    // stall the loop. A line of 580 with a target of 550 cuts 25 from each end. The cuts add up in
    // w from pass to pass, until the line fits or w is used up.
    const double cut = (length - target) * 0.5 + 10.;
    Polygon::trimFront(w, cut);
    Polygon::trimBack(w, cut);
    if (w.size() < 2) {
      line.clear();
      return;
    }
    const Polygons pieces = linestr_pieces_in(line, Polygon::offsetPath(w, band_width, false));
    if (pieces.empty()) {
      line.clear();
      return;
    }
    // The band may split the line. The shortest piece is kept, which brings the length down to the
    // target soonest.
    std::size_t shortest = 0;
    double shortestLength = Polygon::length(pieces[0], false);
    for (std::size_t i = 1; i < pieces.size(); ++i) {
      const double l = Polygon::length(pieces[i], false);
      if (l < shortestLength) {
        shortest = i;
        shortestLength = l;
      }
    }
    line = pieces[shortest];
    length = shortestLength;
  }
}

}  // namespace zrslicer
