// The model labels laid out on the raft's top.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "layer_fixture.h"
#include "load_files.h"
#include "polygon_test_shapes.h"
#include "slice_fixtures.h"
#include "zrslicer/polygon.h"
#include "zrslicer/raft.h"
#include "zrslicer/raft_name.h"

namespace zrslicer {
namespace {

using namespace layers;
using namespace shapes;

const Polygons& outline_of(const part_data_t& p) { return p.polys.at(part_polygon_type_t::outline); }

// Label characters in glyph units × 1000; a line is 1000 high, so the default
// 5 mm line height scales them by 5.
name_char_t block(int64_t width, int64_t size) {
  name_char_t c;
  c.width = width;
  c.polys = {rect(-size / 2, -size / 2, size / 2, size / 2)};
  return c;
}

NameData label(std::vector<name_char_t> chars) {
  NameData n;
  n.height = 1000;
  n.chars = std::move(chars);
  for (const name_char_t& c : n.chars) n.width += c.width;
  return n;
}

RaftName placer(void (*tweak)(slicer_config_t&) = nullptr) {
  slicer_config_t c;
  if (tweak) tweak(c);
  RaftName r;
  r.init_vals(c);
  return r;
}

RaftName::text_ring_t ring_of(Path p) {
  const float length = float(Polygon::length(p, true));
  return {std::move(p), length};
}

// Distance of a point from the axis-aligned square |x|, |y| <= half.
double distance_to_square(const IntPoint& p, double half) {
  const double dx = std::max(std::fabs(double(p.X)) - half, 0.0);
  const double dy = std::max(std::fabs(double(p.Y)) - half, 0.0);
  return std::hypot(dx, dy);
}

IntPoint centre_of(const Path& p) {
  const AABB2i b = Polygon::aabb(p);
  return IntPoint((b.minX + b.maxX) / 2, (b.minY + b.maxY) / 2);
}

TEST(RaftName, TextRoomFromTheSettings) {
  struct Case {
    const char* what;
    void (*tweak)(slicer_config_t&);
    int32_t lineHeight, raftInset, ringOffset;
  } cases[] = {
      {"defaults", nullptr, 5000, -2500, 2500},
      {"wide margin", [](slicer_config_t& c) { c.raft.margin = 8.f; }, 5000, -2500, 3000},
      // usable = 5000 + 4 × 50 - 1414 inside the 45° rim.
      {"bevelled edge",
       [](slicer_config_t& c) {
         c.raft.bevelEdge = true;
         c.raft.edgeAngle = 45;
         c.layerHeight = 0.05f;
       },
       5000, 3786 - 5000 - 2500, 3786 - 2500},
      // Below 0.01 mm the walk along a ring would never advance.
      {"tiny line height", [](slicer_config_t& c) { c.raftName.lineHeight = 0.0001f; }, 10, -5, (1000 + 10) / 2},
      {"negative line height", [](slicer_config_t& c) { c.raftName.lineHeight = -3.f; }, 10, -5, (1000 + 10) / 2},
  };
  for (const Case& c : cases) {
    const RaftName r = placer(c.tweak);
    EXPECT_EQ(r.line_height(), c.lineHeight) << c.what;
    EXPECT_EQ(r.raft_inset(), c.raftInset) << c.what;
    EXPECT_EQ(r.ring_offset(), c.ringOffset) << c.what;
  }
}

TEST(RaftName, WalkAlongARing) {
  const RaftName::text_ring_t ring = ring_of(square(0, 0, 1000));
  struct Case {
    double pos, dist, expected;
  } cases[] = {
      {0, 5, 0},         // too short to move
      {0, 500, 0.5},
      {0.5, 250, 0.75},
      {0, 995, 1},       // within 10 µm of the vertex: snaps to it
      {0, 1005, 1},      // overshoot by less than 10 µm
      {0, 1500, 1.5},
      {2.5, 1000, 3.5},  // over a vertex
      {3.5, 495, 5},     // snaps to the ring's start: past the end
      {0, 4000, 5},
      {1.25, 99999, 5},
  };
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(RaftName::get_next_ring_pos(ring, c.pos, c.dist), c.expected) << c.pos << " + " << c.dist;
}

TEST(RaftName, NormalPointsOutOfTheRing) {
  const Path ring = square(0, 0, 1000);
  struct Case {
    IntPoint point;
    float pos;
    IntPoint normal;
  } cases[] = {
      {{500, 0}, 0.5f, {0, -1000000}},
      {{1000, 500}, 1.5f, {1000000, 0}},
      {{0, 500}, 3.5f, {-1000000, 0}},
      {{0, 0}, 0.f, {-707106, -707106}},  // the corner's bisector
      {{1000, 1000}, 2.f, {707106, 707106}},
      {{0, 0}, 4.f, {-707106, -707106}},  // the end of the ring is its start
  };
  for (const Case& c : cases) EXPECT_EQ(RaftName::get_ring_pos_normal(ring, c.point, c.pos, 1e6), c.normal) << c.pos;
  // A straight corner (three points on a line) turns the incoming side.
  const Path straight{{0, 0}, {500, 0}, {1000, 0}, {1000, 1000}, {0, 1000}};
  EXPECT_EQ(RaftName::get_ring_pos_normal(straight, {500, 0}, 1.f, 1e6), IntPoint(0, -1000000));
}

TEST(RaftName, CharacterIsMirroredTurnedAndCentredOnTheRing) {
  // An L: stem up the left side, foot to the right.
  name_char_t ell;
  ell.width = 500;
  ell.polys = {Path{{0, 0}, {400, 0}, {400, 100}, {100, 100}, {100, 600}, {0, 600}}};
  const RaftName r = placer();
  const RaftName::text_ring_t ring = ring_of(square(0, 0, 20000));

  // Middle of the bottom side: outwards is -y, so the letter's top points down.
  const Polygons placed = r.make_char_polys(ring, 0.5, ell, 5.f);
  ASSERT_EQ(placed.size(), 1u);
  // Turning keeps the winding, the mirror reverses it.
  EXPECT_DOUBLE_EQ(Polygon::area(placed), -Polygon::area(ell.polys) * 25.0);
  EXPECT_EQ(centre_of(placed[0]), IntPoint(10000, 0));
  // Mirrored to (-X, Y) × 5, centre (-1000, 1500), then turned half round.
  const Path expected{{9000, 1500}, {11000, 1500}, {11000, 1000}, {9500, 1000}, {9500, -1500}, {9000, -1500}};
  EXPECT_EQ(placed[0], expected);
}

TEST(RaftName, CharactersFillARingAndTheIndexCarriesOver) {
  const RaftName r = placer();
  // Three characters of 5 mm each; the name repeats after a 5 mm gap.
  const NameData name = label({block(1000, 600), block(1000, 600), block(1000, 600)});
  struct Case {
    int64_t w, h;
    std::size_t letters, nextIndex;
  } cases[] = {
      {10000, 10000, 6, 0},  // 40 mm: two names, the gap ends at the ring's end
      {10000, 6500, 5, 2},   // 33 mm: the sixth letter goes to the next ring
      {2000, 1000, 1, 1},    // 6 mm: one letter
  };
  for (const Case& c : cases) {
    std::size_t index = 0;
    const Polygons letters = r.make_name_polys(ring_of(rect(0, 0, c.w, c.h)), name, index);
    EXPECT_EQ(letters.size(), c.letters) << c.w << " x " << c.h;
    EXPECT_EQ(index, c.nextIndex) << c.w << " x " << c.h;
  }
  // Going on with the third character: it ends the name, the gap follows.
  std::size_t index = 2;
  EXPECT_EQ(r.make_name_polys(ring_of(rect(0, 0, 10000, 6500)), name, index).size(), 4u);
  EXPECT_EQ(index, 0u);
}

TEST(RaftName, RingsOfTheModelOutline) {
  const RaftName r = placer();
  const Polygons inset = Polygon::offset(Polygons{centred(100000)}, -2500.0);
  // A 20 mm square, a hole in it, and a ring shorter than the line height.
  const Polygons outline{centred(20000), hole(10000), square(40000, 40000, 1000)};
  const std::vector<RaftName::text_ring_t> rings = r.gen_name_rings(outline, inset, 30000);
  ASSERT_EQ(rings.size(), 1u);
  // Grown by 2.5 mm with round corners.
  EXPECT_EQ(Polygon::aabb(rings[0].first), AABB2i(-12500, -12500, 12500, 12500));
  EXPECT_NEAR(rings[0].second, 4 * 20000 + 2 * M_PI * 2500, 50);

  // Rings come longest first.
  const Polygons two{centred(4000), square(30000, 0, 10000)};
  const std::vector<RaftName::text_ring_t> sorted = r.gen_name_rings(two, inset, 1000);
  ASSERT_EQ(sorted.size(), 2u);
  EXPECT_GT(sorted[0].second, sorted[1].second);
}

// A 20 mm model square over 10 layers of 0.05 mm, on a 4-layer raft.
struct LabelledRaft {
  LabelledRaft() {
    data.config.layerHeight = 0.05f;
    data.raftLayers.resize(4);
    for (int i = 0; i < 10; ++i) data.layers.push_back(model_layer(50, {centred(20000)}));
    data.names = {label({block(1000, 600), block(600, 400)})};
    opt.models.resize(1);
    opt.models[0].name = memory_file("");
  }
  void run() { Raft(opt).doCraft(data); }
  const volume_data_t* text(std::size_t layer) const {
    const std::vector<volume_data_t>& v = data.layers[layer].volumes;
    return v.size() > 1 && v.back().type == volume_type_t::raft ? &v.back() : nullptr;
  }

  slice_data_t data;
  opt_data_t opt;
};

TEST(RaftName, LettersStandAroundTheModelInTheLowestLayers) {
  LabelledRaft r;
  r.run();
  // 0.2 mm of text in 0.05 mm layers.
  for (std::size_t i = 0; i < r.data.layers.size(); ++i) {
    SCOPED_TRACE(i);
    const volume_data_t* t = r.text(i);
    if (i >= 4) {
      EXPECT_EQ(t, nullptr);
      continue;
    }
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->parts.size(), 1u);
    const Polygons& letters = outline_of(t->parts[0]);
    // 95.7 mm of ring (20 mm square grown by 2.5 mm) holds 7 names of 8 mm
    // with their 5 mm gaps; the next letter would end at 96 mm.
    EXPECT_EQ(letters.size(), 14u);
    for (const Path& letter : letters) {
      // The letters' middles 2.5 mm from the model, all inside the raft's top.
      EXPECT_NEAR(distance_to_square(centre_of(letter), 10000), 2500, 30);
      const AABB2i b = Polygon::aabb(letter);
      EXPECT_TRUE(b.minX >= -15000 && b.maxX <= 15000 && b.minY >= -15000 && b.maxY <= 15000);
    }
    EXPECT_EQ(letters, outline_of(r.text(0)->parts[0]));
  }
}

TEST(RaftName, ASupportNearTheTextCutsItFromItsLayerUp) {
  LabelledRaft r;
  // A support pillar on the ring in the middle of the model's bottom side, from layer 1 up.
  for (std::size_t i = 1; i < r.data.layers.size(); ++i)
    r.data.layers[i].volumes.push_back(volume(volume_type_t::postSupport, {part({rect(-3000, -13000, 3000, -12000)})}));
  // Only in layer 1: what is cut there stays cut above.
  r.data.layers[2].volumes.pop_back();
  r.run();
  const double whole = Polygon::area(outline_of(r.text(0)->parts[0]));
  const double cut = Polygon::area(outline_of(r.text(1)->parts[0]));
  EXPECT_LT(cut, whole);
  for (std::size_t i = 2; i < 4; ++i) EXPECT_DOUBLE_EQ(Polygon::area(outline_of(r.text(i)->parts[0])), cut) << i;
  // Nothing of the text within 250 µm of the pillar.
  const Polygons near = Polygon::offset(Polygons{rect(-3000, -13000, 3000, -12000)}, 240.0);
  EXPECT_TRUE(Polygon::intersect(outline_of(r.text(1)->parts[0]), near).empty());
}

TEST(RaftName, NoTextWithoutALabelOrWithTheNameOff) {
  for (int variant = 0; variant < 2; ++variant) {
    LabelledRaft r;
    if (variant == 0) r.data.names = {NameData{}};
    if (variant == 1) r.data.config.raftName.enable = false;
    r.run();
    for (std::size_t i = 0; i < r.data.layers.size(); ++i) EXPECT_EQ(r.text(i), nullptr) << variant << " " << i;
    // The raft itself is there.
    EXPECT_EQ(r.data.raftLayers[3].volumes.size(), 1u);
  }
}

TEST(RaftName, DegenerateSizesStayFinite) {
  // A label without a line height and a line height far below 0.01 mm.
  LabelledRaft r;
  r.data.names[0].height = 0;
  r.data.config.raftName.lineHeight = 0.f;
  r.run();
  ASSERT_NE(r.text(0), nullptr);
  for (const Path& letter : outline_of(r.text(0)->parts[0]))
    for (const IntPoint& p : letter) EXPECT_TRUE(std::llabs(p.X) < 20000 && std::llabs(p.Y) < 20000);
}

TEST(RaftName, LabelFileCharactersAroundASlicedCube) {
  SliceHarness h;
  h.data.config.raft.enable = true;
  h.data.config.layerHeight = 0.05f;
  // One character of one unit: a unit square; a line of 2 units.
  h.addMesh(box_triangles({-5, -5, 0}, {5, 5, 2}), obj_type_t::general,
            memory_file(name_file(2.f, {{1.f, {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}}}})));
  h.run();
  opt_data_t opt;
  opt.models.resize(1);
  opt.models[0].name = memory_file("");
  Raft(opt).doCraft(h.data);
  for (std::size_t i = 0; i < 4; ++i) {
    const std::vector<volume_data_t>& v = h.data.layers[i].volumes;
    ASSERT_EQ(v.size(), 2u) << i;
    ASSERT_EQ(v[1].type, volume_type_t::raft);
    const Polygons& letters = outline_of(v[1].parts.at(0));
    // 2.5 mm squares every 2.5 mm plus a 5 mm gap round a 10 mm cube grown by 2.5 mm.
    EXPECT_GE(letters.size(), 6u);
    for (const Path& letter : letters) EXPECT_NEAR(distance_to_square(centre_of(letter), 5000), 2500, 30);
  }
  EXPECT_EQ(h.data.layers[4].volumes.size(), 1u);
}

}  // namespace
}  // namespace zrslicer
