/*
 * Repeats a name along rings around the model's outline and returns the letters as polygons for
 * the raft. init_vals must run first, because the later steps read the line height, precision and
 * offsets it stores. gen_name_polys then shrinks the raft top, gets the usable rings from
 * gen_name_rings and has each one filled in turn, with a shared character index so that the text
 * continues from ring to ring. A place on a ring is one number: its whole part is a vertex index,
 * its fraction the share of the segment that follows.
 */
#include "zrslicer/raft_name.h"

#include <algorithm>
#include <cmath>

#include "zrslicer/polygon.h"

namespace zrslicer {

namespace {

// Walks shorter than this (µm) stay where they are; targets this close
// before a vertex snap to it.
constexpr double kWalkTolerance = 10.0;
// Offsets of the text ring below this (µm) are not worth a Clipper pass.
constexpr int32_t kMinRingOffset = 10;
// Below this line height (µm) the walk along a ring would not advance.
constexpr int32_t kMinLineHeight = 10;
// Normals are integer vectors, so they are made long to keep truncation from turning them
// noticeably. Only their direction matters when letters are placed.
constexpr double kNormalLength = 1000000.0;

// Position 2.25 is a quarter of the way from vertex 2 to vertex 3. Indices wrap, so the last
// segment leads back to vertex 0; the ring must not be empty.
IntPoint point_at(const Path& ring, double pos) {
  const std::size_t n = ring.size();
  const std::size_t i = std::size_t(pos);
  const IntPoint& a = ring[i % n];
  const IntPoint& b = ring[(i + 1) % n];
  const float f = float(pos - double(i));
  return IntPoint(int64_t(float(a.X) + float(b.X - a.X) * f), int64_t(float(a.Y) + float(b.Y - a.Y) * f));
}

double distance(const IntPoint& a, const IntPoint& b) { return std::hypot(double(b.X - a.X), double(b.Y - a.Y)); }

// The vector from a to b scaled to `length`, components truncated.
IntPoint scaled(const IntPoint& a, const IntPoint& b, double length) {
  const double d = distance(a, b);
  // Coinciding points have no direction; returning zero avoids a division by zero.
  if (d <= 0.0) return IntPoint(0, 0);
  return IntPoint(int64_t(double(b.X - a.X) * length / d), int64_t(double(b.Y - a.Y) * length / d));
}

}  // namespace

void RaftName::init_vals(const slicer_config_t& config) {
  lineHeight = std::max(kMinLineHeight, int32_t(config.raftName.lineHeight * 1000.f));
  precision = int32_t(config.precision * 1000.f);

  const int32_t margin = int32_t(config.raft.margin * 1000.f);
  const int32_t maxMargin = int32_t(config.raftName.maxMargin * 1000.f);
  int32_t usable = margin;
  if (config.raft.bevelEdge) {
    // The rim leans inwards over the raft's top: the room ends at its inside.
    const float angle = float(config.raft.edgeAngle) * 3.1415927f / 180.f;
    const int32_t h = int32_t(config.layerHeight * 1000.f);
    const int32_t s = int32_t(float(h) / std::tan(angle));
    // A started layer counts as a whole one: 0.9 mm of raft in 0.25 mm layers gives 4 steps of
    // sideways growth.
    const float k = std::ceil(config.raft.thickness / config.layerHeight);
    const int32_t grow = int32_t(k * float(s));
    const int32_t rim = int32_t(config.raft.edgeThickness / std::sin(angle) * 1000.f);
    usable = margin + grow - rim;
  }
  // Half a line is kept free because rings carry the letters' centres. Without a bevel, usable
  // equals margin, so a 5 mm line gives an inset of -2500.
  raftInset = usable - margin - lineHeight / 2;
  // With a 5 mm line and a maxMargin of 3 mm, 10 mm of room exceeds 8 mm and puts the ring 4000 µm
  // out. With 6 mm of room it lies at 3500, so the text's outer half ends exactly at the limit.
  ringOffset = usable > maxMargin + lineHeight ? (maxMargin + lineHeight) / 2 : usable - lineHeight / 2;
}

// Heights below 1 count as 1, since callers divide by the result.
double RaftName::name_height(const NameData& name) { return std::max(1.0, double(name.height)); }

Polygons RaftName::gen_name_polys(const Polygons& modelOutline, const Polygons& raftTop, const NameData& name) const {
  Polygons inset = Polygon::offset(raftTop, double(raftInset), join_type_t::round);
  Polygon::optimizePolygons(inset, precision);
  const double textLength = double(int64_t(double(lineHeight) * (double(name.width) / name_height(name))));

  Polygons letters;
  std::size_t charIndex = 0;
  for (const text_ring_t& ring : gen_name_rings(modelOutline, inset, textLength)) {
    const Polygons placed = make_name_polys(ring, name, charIndex);
    letters.insert(letters.end(), placed.begin(), placed.end());
  }
  return letters;
}

std::vector<RaftName::text_ring_t> RaftName::gen_name_rings(const Polygons& modelOutline, const Polygons& inset,
                                                           double textLength) const {
  // Outlines are filtered before they are offset: holes, and contours no longer than one line or
  // the whole name, whichever is shorter, get no text.
  const double minimum = std::min(textLength, double(lineHeight));
  Polygons kept;
  for (const Path& ring : modelOutline)
    if (Polygon::area(ring) > 0 && Polygon::length(ring, true) > minimum) kept.push_back(ring);
  if (std::abs(ringOffset) > kMinRingOffset) {
    kept = Polygon::offset(kept, double(ringOffset), join_type_t::round);
    Polygon::optimizePolygons(kept, precision);
  }

  std::vector<text_ring_t> rings;
  for (Path& ring : Polygon::intersect(kept, inset)) {
    if (Polygon::area(ring) < 0) continue;
    const float length = float(Polygon::length(ring, true));
    rings.emplace_back(std::move(ring), length);
  }
  // Longest ring first, so the name starts where it has the most room.
  std::sort(rings.begin(), rings.end(),
            [](const text_ring_t& a, const text_ring_t& b) { return a.second > b.second; });
  return rings;
}

Polygons RaftName::make_name_polys(const text_ring_t& ring, const NameData& name, std::size_t& charIndex) const {
  Polygons letters;
  const std::size_t count = name.chars.size();
  // Equals the value get_next_ring_pos returns once the walk reaches the ring's end; real
  // positions stay below the vertex count.
  const double endOfRing = double(ring.first.size() + 1);
  if (count == 0 || ring.first.size() < 2) return letters;
  if (charIndex >= count) charIndex = 0;

  const double scale = double(lineHeight) / name_height(name);
  double pos = 0.0;
  do {
    const name_char_t& ch = name.chars[charIndex];
    const double start = pos;
    const double w = double(ch.width) * scale;
    // The end is measured before anything is placed, so a letter that does not fit is never
    // wrapped over the ring's start. charIndex still points at it when the function returns.
    const double end = get_next_ring_pos(ring, start, w);
    // The character begins the next ring.
    if (end >= endOfRing) return letters;
    const double middle = get_next_ring_pos(ring, start, w * 0.5);
    const Polygons placed = make_char_polys(ring, middle, ch, float(scale));
    letters.insert(letters.end(), placed.begin(), placed.end());
    if (charIndex + 1 == count) {
      // The name repeats after a gap of one line.
      pos = get_next_ring_pos(ring, end, double(lineHeight));
      charIndex = 0;
    } else {
      ++charIndex;
      pos = end;
    }
  } while (pos < endOfRing);
  return letters;
}

// Walks dist along the ring from pos, which must be below n. On a square with 1000 µm sides,
// walking 1000 from 0.25 uses up 750 to reach vertex 1, then 250 of the next side, giving 1.25.
double RaftName::get_next_ring_pos(const text_ring_t& text, double pos, double dist) {
  const Path& ring = text.first;
  const std::size_t n = ring.size();
  const double pastEnd = double(n + 1);
  if (n < 2) return pastEnd;
  if (dist < kWalkTolerance) return pos;

  std::size_t i = std::size_t(pos);
  IntPoint current = point_at(ring, pos);
  std::size_t k = (i + 1) % n;
  bool first = true;
  while (true) {
    const double g = distance(current, ring[k]);
    if (g - kWalkTolerance > dist) {
      // The fraction counts against the full segment, while g is only what remains of it on the
      // first step. From 0.25 on a 1000 µm side, 500 more must give 0.75.
      const double segment = first ? distance(ring[i], ring[k]) : g;
      return pos + dist / segment;
    }
    current = ring[k];
    dist -= g;
    // Returning to vertex 0 ends the walk even if the distance is used up exactly there, so text
    // never overlaps its own beginning.
    if (k == 0) return pastEnd;
    pos = double(k);
    i = k;
    k = (k + 1) % n;
    first = false;
    if (dist < kWalkTolerance) return pos;
  }
}

Polygons RaftName::make_char_polys(const text_ring_t& ring, double pos, const name_char_t& ch, float scale) const {
  // Mirrored left to right: the raft is printed upside down.
  Polygons polys = ch.polys;
  AABB2i box;
  for (Path& path : polys)
    for (IntPoint& p : path) {
      p = IntPoint(int64_t(-float(p.X) * scale), int64_t(float(p.Y) * scale));
      box.merge(p);
    }
  // A character without points, such as a space, draws nothing, but the caller still advances by
  // its width.
  if (box.empty()) return polys;

  const IntPoint anchor = point_at(ring.first, pos);
  const IntPoint v = get_ring_pos_normal(ring.first, anchor, float(pos), kNormalLength);
  const double len = std::hypot(double(v.X), double(v.Y));
  const double ux = len > 0 ? double(v.X) / len : 0.0;
  const double uy = len > 0 ? double(v.Y) / len : 1.0;
  const int64_t cx = int64_t(double(box.minX + box.maxX) * 0.5);
  const int64_t cy = int64_t(double(box.minY + box.maxY) * 0.5);
  // The letter's up direction along the normal, its centre on the ring.
  for (Path& path : polys)
    for (IntPoint& p : path) {
      const double dx = double(p.X - cx), dy = double(p.Y - cy);
      // The letter's x axis is the normal turned clockwise by 90 degrees. A normal of (0, 1)
      // leaves the letter upright; (1, 0) sends its top towards +x.
      p = IntPoint(anchor.X + int64_t(ux * dy + uy * dx), anchor.Y + int64_t(uy * dy - ux * dx));
    }
  return polys;
}

IntPoint RaftName::get_ring_pos_normal(const Path& ring, const IntPoint& point, float pos, double length) {
  const std::size_t n = ring.size();
  if (n < 2 || pos < 0.f) return IntPoint(0, 0);
  // A position just short of the ring's end can round up to n as a float:
  // that is vertex 0.
  const std::size_t whole = std::size_t(pos);
  const std::size_t e = whole % n;
  const std::size_t f = e + 1 >= n ? 0 : e + 1;

  IntPoint normal;
  if (pos - float(whole) < 0.01f || float(whole + 1) - pos < 0.01f) {
    // Both neighbours are brought to the same length first; otherwise the longer edge would pull
    // the bisector towards itself.
    const IntPoint a = scaled(ring[e], ring[e == 0 ? n - 1 : e - 1], length);
    const IntPoint b = scaled(ring[e], ring[f], length);
    const IntPoint sum(a.X + b.X, a.Y + b.Y);
    // Opposite edges cancel out and leave no usable bisector, so the perpendicular of one edge is
    // taken.
    if (std::hypot(double(sum.X), double(sum.Y)) < 100.0)
      normal = IntPoint(-a.Y, a.X);  // a straight corner
    else
      normal = scaled(IntPoint(0, 0), sum, length);  // the corner's bisector
  } else {
    const IntPoint d = scaled(ring[e], ring[f], length);
    normal = IntPoint(-d.Y, d.X);
  }
  // The probe sits about 10 µm off the ring. If it falls inside, the normal is flipped, so the
  // result points outwards whatever the ring's winding.
  const IntPoint probe(point.X + int64_t(double(normal.X) * 10.0 / length),
                       point.Y + int64_t(double(normal.Y) * 10.0 / length));
  if (Polygon::pointInPolygon(ring, probe)) return IntPoint(-normal.X, -normal.Y);
  return normal;
}

}  // namespace zrslicer
