// Grouping a layer's rings into parts without a union: where it answers,
// it gives the union's parts in the union's order, and the layer images are
// the ones the union's grouping draws; where the rings overlap, touch or
// carry points the union drops, it leaves the grouping to the union.
#include <QPainter>
#include <QPainterPath>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "export/ring_nesting.h"
#include "img_fixture.h"
#include "polygon_test_shapes.h"
#include "zrslicer/polygon.h"

namespace zrslicer {
namespace {

using shapes::circle;
using shapes::rect;
using shapes::reversed;

using ring_key_t = std::vector<std::pair<long long, long long>>;
using part_key_t = std::vector<ring_key_t>;

// The ring started at its smallest point, so rings that differ only in
// where they start compare equal.
ring_key_t canonical(const Path& ring) {
  ring_key_t key;
  for (const IntPoint& p : ring) key.emplace_back(p.X, p.Y);
  std::rotate(key.begin(), std::min_element(key.begin(), key.end()), key.end());
  return key;
}

std::vector<part_key_t> canonical_parts(const PolygonParts& parts) {
  std::vector<part_key_t> out;
  for (const Polygons& part : parts) {
    part_key_t c;
    for (const Path& ring : part) c.push_back(canonical(ring));
    // Holes fill one path together: their order within a part draws nothing different.
    std::sort(c.begin() + 1, c.end());
    out.push_back(c);
  }
  return out;
}

PolygonParts parts_of(const Polygons& rings, const nested_rings_t& nested) {
  PolygonParts parts;
  for (const std::vector<uint32_t>& part : nested.parts) {
    Polygons p;
    for (uint32_t r : part) p.push_back(nested.ring(rings, r));
    parts.push_back(p);
  }
  return parts;
}

// Rings drawn at 0.01 px/µm lie apart beyond 300 µm.
constexpr double k_apart = 300;

// A random layer of disjoint wavy rings: outer rings, holes in them and
// islands in the holes, each ring wound as the slicer winds it.
Polygons random_layer(std::mt19937& rng) {
  std::uniform_real_distribution<double> unit(0, 1);
  Polygons rings;
  struct disc_t {
    double x, y, r;
  };
  std::vector<disc_t> placed;
  auto wavy = [&](double cx, double cy, double r, bool hole) {
    const int n = 5 + int(unit(rng) * 60);
    const double phase = unit(rng) * 6.28;
    Path p;
    for (int i = 0; i < n; ++i) {
      const double a = 2 * M_PI * i / n + phase;
      const double rr = r * (0.85 + 0.1 * std::sin(3 * a + phase));
      p.emplace_back(std::llround(cx + rr * std::cos(a)), std::llround(cy + rr * std::sin(a)));
    }
    // Rounding may repeat a point or line three up: the slicer's
    // simplification leaves no such points.
    for (bool again = true; again && p.size() > 3;) {
      again = false;
      for (std::size_t i = 0; i < p.size() && p.size() > 3; ++i) {
        const IntPoint& a = p[(i + p.size() - 1) % p.size()];
        const IntPoint& b = p[i];
        const IntPoint& c = p[(i + 1) % p.size()];
        if ((b.X - a.X) * (c.Y - a.Y) == (b.Y - a.Y) * (c.X - a.X)) {
          p.erase(p.begin() + std::ptrdiff_t(i));
          again = true;
        }
      }
    }
    return hole ? reversed(p) : p;
  };
  // Nested discs inside the disc (x, y, r): depth decides the winding.
  std::function<void(double, double, double, int)> fill = [&](double x, double y, double r, int depth) {
    if (depth > 3) return;
    std::vector<disc_t> inner;
    const int tries = int(unit(rng) * 6);
    for (int t = 0; t < tries; ++t) {
      const double ir = r * (0.08 + 0.3 * unit(rng));
      const double a = unit(rng) * 6.28, d = unit(rng) * (0.8 * r - ir);
      const disc_t c{x + d * std::cos(a), y + d * std::sin(a), ir};
      bool ok = true;
      for (const disc_t& o : inner) ok = ok && std::hypot(o.x - c.x, o.y - c.y) > o.r + c.r + 50;
      if (!ok) continue;
      inner.push_back(c);
      rings.push_back(wavy(c.x, c.y, c.r, depth % 2 == 1));
      fill(c.x, c.y, c.r * 0.75, depth + 1);
    }
  };
  for (int t = 0; t < 12; ++t) {
    const disc_t c{-60000 + unit(rng) * 120000, -40000 + unit(rng) * 80000, 2000 + unit(rng) * 18000};
    bool ok = true;
    for (const disc_t& o : placed) ok = ok && std::hypot(o.x - c.x, o.y - c.y) > o.r + c.r + 50;
    if (!ok) continue;
    placed.push_back(c);
    rings.push_back(wavy(c.x, c.y, c.r, false));
    fill(c.x, c.y, c.r * 0.75, 1);
  }
  std::shuffle(rings.begin(), rings.end(), rng);
  return rings;
}

bool has_equal_tops(const Polygons& rings) {
  std::set<long long> tops;
  for (const Path& ring : rings) {
    long long top = ring.front().Y;
    for (const IntPoint& p : ring) top = std::max<long long>(top, p.Y);
    if (!tops.insert(top).second) return true;
  }
  return false;
}

TEST(RingNesting, GivesTheUnionsPartsInItsOrder) {
  std::mt19937 rng(85);
  int compared = 0, answered = 0;
  for (int seed = 0; seed < 300; ++seed) {
    const Polygons rings = random_layer(rng);
    SCOPED_TRACE("layer " + std::to_string(seed));
    nested_rings_t nested;
    // Crowded detail in one spot may leave the layer to the union.
    if (!nest_rings(rings, k_apart, k_apart, nested)) continue;
    ++answered;
    const std::vector<part_key_t> fast = canonical_parts(parts_of(rings, nested));
    const std::vector<part_key_t> united = canonical_parts(Polygon::split(rings));
    if (has_equal_tops(rings)) {
      // The order of siblings at one height is the union's own; the parts are the same.
      EXPECT_EQ(std::multiset<part_key_t>(fast.begin(), fast.end()),
                std::multiset<part_key_t>(united.begin(), united.end()));
      continue;
    }
    ++compared;
    EXPECT_EQ(fast, united);
  }
  EXPECT_GT(answered, 270);
  EXPECT_GT(compared, 200);
}

TEST(RingNesting, LeavesDoubtfulRingsToTheUnion) {
  const Path plate = rect(-30000, -20000, 30000, 20000);
  const struct {
    const char* what;
    Polygons rings;
  } cases[] = {
      {"overlapping squares", {rect(0, 0, 10000, 10000), rect(5000, 5000, 15000, 15000)}},
      {"squares meeting at a corner", {rect(-10000, -10000, 0, 0), rect(0, 0, 10000, 10000)}},
      {"a square touching another's side", {rect(0, 0, 10000, 10000), rect(10000, 2000, 20000, 4000)}},
      {"a hole whose tip touches the outer ring",
       {plate, reversed(Path{{-5000, -5000}, {5000, -5000}, {0, 20000}})}},
      {"a hole wound as an outer ring", {plate, circle(0, 0, 5000, 32)}},
      {"an outer ring wound as a hole", {reversed(plate)}},
      {"a ring crossing itself", {Path{{0, 0}, {10000, 10000}, {10000, 0}, {0, 10000}}}},
      {"a ring touching itself", {Path{{0, 0}, {10000, 0}, {5000, 5000}, {10000, 10000}, {0, 10000}, {5000, 5000}}}},
      {"a ring turning back on itself", {Path{{0, 0}, {10000, 0}, {15000, 0}, {10000, 0}, {10000, 10000}, {0, 10000}}}},
      {"a ring of two points", {plate, Path{{0, 0}, {100, 100}}}},
      {"the same ring twice", {plate, plate}},
      {"a support inside the plate", {plate, circle(1000, 1000, 400, 16)}},
      {"two islands side by side at one height a pixel apart",
       {plate, reversed(rect(-10000, -10000, 10000, 10000)), rect(-5000, -5000, -50, 5000),
        rect(50, -3000, 5000, 5000)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    nested_rings_t nested;
    EXPECT_FALSE(nest_rings(c.rings, k_apart, k_apart, nested));
  }
  // A small crossing loop in a long run heading one way, at every place
  // in the runs of edges the check takes together.
  auto plate_with_loop = [](int at, bool loop) {
    Path ring;
    for (int i = 0; i <= 160; ++i) {
      ring.push_back({i * 100, i % 2});
      if (loop && i == 20 + at) {
        const int64_t x = i * 100;
        for (const IntPoint& p : Path{{x + 60, 40}, {x + 40, 80}, {x + 20, -40}}) ring.push_back(p);
      }
    }
    ring.push_back({16000, 5000});
    ring.push_back({0, 5000});
    return Polygons{ring};
  };
  for (int at = 0; at < 17; ++at) {
    SCOPED_TRACE("a loop after point " + std::to_string(20 + at));
    nested_rings_t nested;
    EXPECT_TRUE(nest_rings(plate_with_loop(at, false), k_apart, k_apart, nested));
    EXPECT_FALSE(nest_rings(plate_with_loop(at, true), k_apart, k_apart, nested));
  }
  // Points the union drops are dropped the same way.
  {
    const Polygons rings = {Path{{0, 0}, {5000, 0}, {10000, 0}, {10000, 0}, {10000, 3000}, {10000, 10000}, {0, 10000}, {0, 0}},
                            reversed(Path{{2000, 2000}, {4000, 2000}, {4000, 4000}, {3000, 4000}, {2000, 4000}})};
    nested_rings_t nested;
    ASSERT_TRUE(nest_rings(rings, k_apart, k_apart, nested));
    EXPECT_EQ(canonical_parts(parts_of(rings, nested)), canonical_parts(Polygon::split(rings)));
    EXPECT_EQ(nested.ring(rings, 0).size(), 4u);
    EXPECT_EQ(nested.ring(rings, 1).size(), 4u);
  }
  // Long slanted edges around many small holes.
  {
    Polygons rings = {Path{{0, -60000}, {60000, 0}, {0, 60000}, {-60000, 0}}};
    for (int i = 0; i < 30; ++i)
      for (int j = 0; j < 30; ++j)
        rings.push_back(reversed(circle(-21000 + 1450 * i + (j % 2) * 300, -21000 + 1450 * j + i * 7, 400, 16)));
    nested_rings_t nested;
    ASSERT_TRUE(nest_rings(rings, k_apart, k_apart, nested));
    EXPECT_EQ(canonical_parts(parts_of(rings, nested)), canonical_parts(Polygon::split(rings)));
  }
  // What the union cannot tell apart: siblings at one height, far apart, are fine.
  nested_rings_t nested;
  EXPECT_TRUE(nest_rings({rect(0, 0, 1000, 1000), rect(5000, 0, 6000, 1000)}, k_apart, k_apart, nested));
  EXPECT_EQ(nested.parts.size(), 2u);
  EXPECT_TRUE(nest_rings(Polygons{}, k_apart, k_apart, nested));
  EXPECT_TRUE(nested.parts.empty());
}

// The exact tests run in 64 bits up to a limit; rings out to it are
// grouped as the union groups them, a point beyond it anywhere in a ring
// leaves the layer to the union.
TEST(RingNesting, ExactUpToItsCoordinateLimit) {
  const int64_t m = (int64_t(1) << 30) - 1;
  // A slanted outer ring out to the limit, a hole in its corner beside the
  // slanted edge, an island in the hole.
  const Polygons edge = {Path{{-m, -m}, {m, -m}, {m, m - 3}, {-m + 5, m}},
                         reversed(Path{{m - 40000, m - 80000}, {m - 100, m - 80000}, {m - 100, m - 200}}),
                         Path{{m - 30000, m - 70000}, {m - 1000, m - 70000}, {m - 1000, m - 30000}}};
  nested_rings_t nested;
  ASSERT_TRUE(nest_rings(edge, k_apart, k_apart, nested));
  EXPECT_EQ(canonical_parts(parts_of(edge, nested)), canonical_parts(Polygon::split(edge)));
  // A hole reaching a unit beyond the slanted edge, and one a unit short of it.
  EXPECT_FALSE(nest_rings({edge[0], reversed(Path{{0, 0}, {m - 1, m - 2}, {0, 1000}})}, k_apart, k_apart, nested));
  EXPECT_TRUE(nest_rings({edge[0], reversed(Path{{0, 0}, {m - 1, m - 3}, {0, 1000}})}, k_apart, k_apart, nested));

  // One point one unit beyond the limit, at each place in the ring.
  const Path square = rect(-m, -m, m, m);
  for (std::size_t at = 0; at < square.size(); ++at)
    for (const IntPoint& beyond : {IntPoint(m + 1, 0), IntPoint(0, -m - 1), IntPoint(INT64_MAX, 0), IntPoint(0, INT64_MIN)}) {
      SCOPED_TRACE("point " + std::to_string(at) + " at " + std::to_string(beyond.X) + ", " + std::to_string(beyond.Y));
      Path ring = square;
      ring[at] = beyond;
      EXPECT_FALSE(nest_rings(Polygons{ring}, k_apart, k_apart, nested));
    }
  EXPECT_TRUE(nest_rings(Polygons{square}, k_apart, k_apart, nested));
}

TEST(RingNesting, LayerImagesEqualTheUnionsDrawing) {
  std::mt19937 rng(2085);
  std::vector<Polygons> layers;
  for (int i = 0; i < 12; ++i) layers.push_back(random_layer(rng));
  // Islands a fraction of a pixel from their hole's wall, and rows of bores
  // at one height.
  Polygons close = {rect(-40000, -30000, 40000, 30000), reversed(circle(0, 0, 20000, 200))};
  close.push_back(circle(0, 0, 19970, 200));
  for (int i = 0; i < 10; ++i) close.push_back(reversed(circle(-9000 + 2000 * i, 0, 600, 24)));
  layers.push_back(close);
  for (const bool flip : {false, true})
    for (const int grey : {2, 16, 256}) {
      slicer_config_t config;
      config.poly2img.grayLevel = grey;
      config.poly2img.flipXy = flip;
      TestImgWriter writer;
      writer.init_vals(config);
      int g;
      float sx, sy;
      writer.get_layer_param(nullptr, g, sx, sy);
      const int w = writer.image_width(), h = writer.image_height();
      for (std::size_t l = 0; l < layers.size(); ++l) {
        SCOPED_TRACE("layer " + std::to_string(l) + " grey " + std::to_string(grey) + (flip ? " flipped" : ""));
        QImage fast(w, h, QImage::Format_Grayscale8), reference(w, h, QImage::Format_Grayscale8);
        fast.fill(0);
        reference.fill(0);
        writer.draw_image(layers[l], grey, sx, sy, fast);
        united_draw(layers[l], grey, sx, sy, flip, reference);
        EXPECT_TRUE(fast == reference);
        EXPECT_GT(count_off_block(reference, 0, 0, 0, 0), 100);
      }
    }
}

}  // namespace
}  // namespace zrslicer
