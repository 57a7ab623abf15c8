// The raft under the models: outline, platform holes, bevelled side and rim.
#include <gtest/gtest.h>

#include <cmath>

#include "layer_fixture.h"
#include "polygon_test_shapes.h"
#include "slice_fixtures.h"
#include "zrslicer/polygon.h"
#include "zrslicer/raft.h"
#include "zrslicer/raft_holes.h"

namespace zrslicer {
namespace {

using namespace layers;
using namespace shapes;

// Looks the outline up by its part type; callers use the result by reference, so the part has to
// outlive it.
const Polygons& outline_of(const part_data_t& p) { return p.polys.at(part_polygon_type_t::outline); }

// The one raft volume a stage added to the layer, or null.
const volume_data_t* raft_volume(const layer_data_t& l) {
  // Walks all volumes instead of stopping at the first raft one, so a stage that adds a second
  // raft volume is caught. The result points into the layer, so it holds good while the layer's
  // volumes are left unchanged.
  const volume_data_t* found = nullptr;
  for (const volume_data_t& v : l.volumes)
    if (v.type == volume_type_t::raft) {
      // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and so cannot
      // stand in a function that returns a pointer.
      EXPECT_EQ(found, nullptr) << "more than one raft volume";
      EXPECT_EQ(v.parts.size(), 1u);
      found = &v;
    }
  return found;
}

const Polygons& raft_outline(const layer_data_t& l) {
  // Static, because the function returns a reference and a local list would be gone by then. A
  // layer without a raft gives an empty list, which fails the callers' size checks instead of
  // dereferencing null.
  static const Polygons none;
  const volume_data_t* v = raft_volume(l);
  return v ? outline_of(v->parts.at(0)) : none;
}

// Moves all four sides out by d micrometres, so width and height grow by 2 * d: a box from -5000
// to 5000 grown by 5000 runs from -10000 to 10000.
AABB2i grown(AABB2i b, int64_t d) { return AABB2i(b.minX - d, b.minY - d, b.maxX + d, b.maxY + d); }

// A centred 10 mm cube sliced with the default raft.
struct CubeRaft {
  // Slices in the constructor, so the raft switch and layer height have to be set before h.run().
  // The raft layers exist from then on, but stay without a raft volume until run(); tests may
  // change other raft settings in between.
  explicit CubeRaft(float layerHeight = 0.18f) {
    h.data.config.raft.enable = true;
    h.data.config.layerHeight = layerHeight;
    h.addMesh(box_triangles({-5, -5, 0}, {5, 5, 10}));
    h.run();
    opt.models.resize(1);
  }
  // Reads volume 0 of the first model layer. Tests also call it after run(), when a rim may have
  // joined that layer, so it relies on the model keeping index 0.
  AABB2i modelBox() const { return Polygon::aabb(outline_of(h.data.layers.at(0).volumes.at(0).parts.at(0))); }
  void run() { Raft(opt).doCraft(h.data); }

  SliceHarness h;
  opt_data_t opt;
};

TEST(Raft, CubeWithDefaultsGetsTheMarginSquareInEveryRaftLayer) {
  CubeRaft c;
  ASSERT_EQ(c.h.data.raftLayers.size(), 2u);
  c.run();
  // The default margin is 5 mm, hence 5000 µm on all four sides.
  const AABB2i expected = grown(c.modelBox(), 5000);
  for (const layer_data_t& l : c.h.data.raftLayers) {
    const Polygons& o = raft_outline(l);
    ASSERT_EQ(o.size(), 1u);
    // Four points together with an area equal to the bounding box's mean a true rectangle with
    // sharp corners, which the box comparison alone would not show.
    EXPECT_EQ(o[0].size(), 4u);
    EXPECT_EQ(Polygon::aabb(o), expected);
    EXPECT_DOUBLE_EQ(Polygon::area(o), double(expected.maxX - expected.minX) * double(expected.maxY - expected.minY));
  }
  // No rim and no name without a bevel or a label: the model layers keep their one volume.
  for (const layer_data_t& l : c.h.data.layers) EXPECT_EQ(l.volumes.size(), 1u);
}

TEST(Raft, PlatformHoleBesideTheModelIsCutAndOneUnderItIsNot) {
  CubeRaft c;
  // With the cube's side at 5 mm, the first hole spans 7 to 9 mm and lies clear of it, the second
  // is wholly under it, and the third spans 3.5 to 5.5 mm and crosses its edge. A partial overlap
  // is enough to keep a hole from being cut.
  c.opt.platHoles = {{8.f, 8.f, 1.f}, {0.f, 0.f, 1.f}, {4.5f, 0.f, 1.f}};
  c.run();
  const Path ring = RaftHoles::make_hole_path(8.f, 8.f, 1.f);
  const AABB2i square = grown(c.modelBox(), 5000);
  for (const layer_data_t& l : c.h.data.raftLayers) {
    const Polygons& o = raft_outline(l);
    // The outer square plus one hole: either of the other two holes being cut would change this
    // count.
    ASSERT_EQ(o.size(), 2u);
    EXPECT_EQ(Polygon::aabb(o[0]), square);
    // The hole at (8, 8): its 32 points, running as a hole.
    EXPECT_EQ(o[1].size(), 32u);
    EXPECT_LT(Polygon::area(o[1]), 0);
    EXPECT_EQ(Polygon::aabb(o[1]), Polygon::aabb(ring));
    // Hole rings have negative area, so the area of the whole set is already the square less the
    // hole; 1 µm² is left for rounding.
    EXPECT_NEAR(Polygon::area(o), Polygon::area(o[0]) - Polygon::area(ring), 1.0);
  }
}

TEST(Raft, HoleRing) {
  const Path ring = RaftHoles::make_hole_path(8.f, 8.f, 1.f);
  ASSERT_EQ(ring.size(), 32u);
  // The ring starts at angle 0, at centre plus radius: 8 mm + 1 mm = 9000 µm. Its 32 points are
  // 11.25° apart, so index 8 lies at 90° and index 16 at 180°.
  EXPECT_EQ(ring[0], IntPoint(9000, 8000));
  // A quarter turn on, counter-clockwise. The angles use the single-precision
  // π, so cos and sin land a hair below the whole micrometre and truncate.
  EXPECT_EQ(ring[8], IntPoint(7999, 8999));
  EXPECT_EQ(ring[16], IntPoint(7000, 7999));
  EXPECT_GT(Polygon::area(ring), 0);
}

TEST(Raft, HoleAgainstTheFirstLayer) {
  // The ring reaches 1000 µm from the origin, and centred(n) is a square of side n. So
  // centred(500) lies wholly inside the ring, while centred(3000) covers it completely.
  const Path ring = RaftHoles::make_hole_path(0.f, 0.f, 1.f);
  struct Case {
    const char* what;
    layer_data_t layer;
    bool touches;
  } cases[] = {
      {"model over the hole", layer(100, {volume(volume_type_t::general, {part({centred(4000)})})}), true},
      {"support over the hole", layer(100, {volume(volume_type_t::postSupport, {part({centred(500)})})}), true},
      {"model beside it", layer(100, {volume(volume_type_t::general, {part({square(5000, 0, 1000)})})}), false},
      {"drain body covering it first",
       layer(100, {volume(volume_type_t::makeHole, {part({centred(3000)})}),
                   volume(volume_type_t::general, {part({centred(4000)})})}),
       false},
      {"drain body covering it after the model",
       layer(100, {volume(volume_type_t::general, {part({centred(4000)})}),
                   volume(volume_type_t::makeHole, {part({centred(3000)})})}),
       true},
      {"drain body only partly over it",
       layer(100, {volume(volume_type_t::makeHole, {part({square(0, 0, 3000)})}),
                   volume(volume_type_t::general, {part({centred(4000)})})}),
       true},
  };
  // The same two bodies give opposite answers depending on their order: a drain body settles the
  // matter when it covers the whole ring and comes before the model in the volume list.
  for (const Case& c : cases) EXPECT_EQ(RaftHoles::is_intersect_layer(ring, c.layer), c.touches) << c.what;
}

TEST(Raft, BevelledSideGrowsLayerByLayerAndTheRimContinuesIt) {
  CubeRaft c(0.05f);
  // The bevel is switched on after slicing, which works because doCraft reads it from this same
  // config.
  slicer_config_t& cfg = c.h.data.config;
  cfg.raft.bevelEdge = true;
  cfg.raft.edgeAngle = 45;
  c.opt.platHoles = {{8.f, 8.f, 1.f}};
  ASSERT_EQ(c.h.data.raftLayers.size(), 4u);
  c.run();
  const AABB2i box = grown(c.modelBox(), 5000);
  const Path hole = RaftHoles::make_hole_path(8.f, 8.f, 1.f);
  // The expected growth is 0, 49, 98 and 147 µm. The step is cut to whole micrometres before it is
  // multiplied; cutting the product instead would give 149 in the last layer.
  for (std::size_t a = 0; a < 4; ++a) {
    SCOPED_TRACE(a);
    const Polygons& o = raft_outline(c.h.data.raftLayers[a]);
    ASSERT_EQ(o.size(), 2u);
    // tan(45°) in double is a hair above 1: 49 µm per layer.
    EXPECT_EQ(Polygon::aabb(o[0]), grown(box, int64_t(49 * a)));
    // The platform hole keeps its size.
    EXPECT_EQ(Polygon::aabb(o[1]), Polygon::aabb(hole));
  }

  // Rim: ceil(2 / 0.05) - 4 layers, edgeThickness / sin(45°) wide, 50 µm per layer on.
  const int64_t width = int64_t(1.f / std::sin(45.f * 3.1415927f / 180.f) * 1000.f);
  // The edge is 2 mm high, or 40 layers of 0.05 mm. The raft takes 4 of them, so the rim fills
  // model layers 0 to 35.
  for (std::size_t i = 0; i < c.h.data.layers.size(); ++i) {
    SCOPED_TRACE(i);
    const layer_data_t& l = c.h.data.layers[i];
    if (i >= 36) {
      EXPECT_EQ(raft_volume(l), nullptr);
      continue;
    }
    const Polygons& band = raft_outline(l);
    ASSERT_EQ(band.size(), 2u);
    // The four raft layers count towards the offset: 200 µm in model layer 0, 1950 µm in layer 35.
    const AABB2i outer = grown(box, int64_t(50 * (i + 4)));
    EXPECT_EQ(Polygon::aabb(band[0]), outer);
    // The band is 1414 µm wide. Rounding an inner corner changes the area by width² * (1 - π/4),
    // about 429,000 µm², so the tolerance below allows four of those plus a small slack.
    const double w = double(outer.maxX - outer.minX);
    // A square ring of that width; the inner corners are rounded.
    EXPECT_NEAR(Polygon::area(band), w * w - (w - 2.0 * double(width)) * (w - 2.0 * double(width)),
                4.0 * double(width) * double(width) * (1 - M_PI / 4) + 1e4);
  }
}

TEST(Raft, RimStopsAtTheFirstLayerWhereTheModelsLeaveNoRoom) {
  slice_data_t data;
  data.config.layerHeight = 0.05f;
  data.config.raft.bevelEdge = true;
  data.config.raft.edgeAngle = 45;
  data.config.raft.margin = 2.f;
  data.raftLayers.resize(4);
  for (int i = 0; i < 10; ++i) data.layers.push_back(model_layer(50, {centred(20000)}));
  // A support plate over the whole rim in layer 2 only.
  data.layers[2].volumes.push_back(volume(volume_type_t::postSupport, {part({centred(40000)})}));
  opt_data_t opt;
  opt.models.resize(2);
  Raft(opt).doCraft(data);
  // The plate blocks layer 2 alone, yet layers 3 to 9 are expected to have no rim either: the rim
  // ends for good at the first blocked layer and does not resume above it.
  for (std::size_t i = 0; i < data.layers.size(); ++i)
    EXPECT_EQ(raft_volume(data.layers[i]) != nullptr, i < 2) << i;
}

TEST(Raft, ProjectedOutlineCoversTheWidestLayer) {
  // A narrow foot under a wide top: the square outline only sees the foot.
  SliceHarness h;
  h.data.config.raft.enable = true;
  h.data.config.raft.squareOutline = false;
  h.data.config.layerHeight = 0.1f;
  std::vector<triangle_t> t = box_triangles({-2, -2, 0}, {2, 2, 1});
  const std::vector<triangle_t> top = box_triangles({-6, -2, 1}, {6, 2, 2});
  // Foot and top are joined into one mesh, so they count as one model and give one projected
  // outline.
  t.insert(t.end(), top.begin(), top.end());
  h.addMesh(t);
  h.run();
  opt_data_t opt;
  opt.models.resize(1);
  // Kept in a variable, unlike in the other tests, because model_outlines() is read after doCraft
  // has filled it.
  Raft raft(opt);
  raft.doCraft(h.data);

  ASSERT_EQ(raft.model_outlines().size(), 1u);
  const AABB2i projection = Polygon::aabb(raft.model_outlines()[0]);
  EXPECT_NEAR(double(projection.maxX - projection.minX), 12000, 10);
  for (const layer_data_t& l : h.data.raftLayers) {
    const Polygons& o = raft_outline(l);
    ASSERT_EQ(o.size(), 1u);
    const AABB2i b = Polygon::aabb(o);
    // The 12 mm top sets the width, 12000 + 10000 = 22000 µm; a raft following the 4 mm foot would
    // be 14000 µm wide.
    EXPECT_NEAR(double(b.maxX - b.minX), 12000 + 2 * 5000, 20);
    EXPECT_NEAR(double(b.maxY - b.minY), 4000 + 2 * 5000, 20);
    // Round corners: less than the grown box.
    EXPECT_LT(Polygon::area(o), double(b.maxX - b.minX) * double(b.maxY - b.minY));
  }
}

TEST(Raft, ProjectionSamplesEveryOutlineStepLayer) {
  // outlineZPrecision 0.1 over 0.05 mm layers: layers 0, 2, 4 are sampled,
  // so the wide layer 1 is missed and the wide layer 2 is not.
  slice_data_t data;
  data.config.layerHeight = 0.05f;
  data.config.raft.squareOutline = false;
  // Without a margin the raft outline is the projection itself, so the box can be compared
  // exactly.
  data.config.raft.margin = 0.f;
  data.raftLayers.resize(4);
  const Polygons narrow{centred(4000)};
  for (int i = 0; i < 5; ++i) data.layers.push_back(model_layer(50, narrow));
  // Layer 1 sticks out to the right and layer 2 to the left, so the expected box, 2000 on the
  // right and -9000 on the left, shows which of the two was sampled.
  data.layers[1].volumes[0].parts[0] = part({rect(-2000, -2000, 9000, 2000)});
  data.layers[2].volumes[0].parts[0] = part({rect(-9000, -2000, 2000, 2000)});
  opt_data_t opt;
  opt.models.resize(1);
  Raft(opt).doCraft(data);
  EXPECT_EQ(Polygon::aabb(raft_outline(data.raftLayers[0])), AABB2i(-9000, -2000, 2000, 2000));
}

TEST(Raft, NoRimWhenTheEdgeIsNotAboveTheRaft) {
  CubeRaft c(0.05f);
  c.h.data.config.raft.bevelEdge = true;
  // An edge of 0.1 mm is 2 layers, fewer than the raft's 4, so no layers remain for a rim. The
  // raft itself is still made, as the last check shows.
  c.h.data.config.raft.edgeHeight = 0.1f;  // below the 0.2 mm raft
  c.run();
  for (const layer_data_t& l : c.h.data.layers) EXPECT_EQ(l.volumes.size(), 1u);
  EXPECT_NE(raft_volume(c.h.data.raftLayers[3]), nullptr);
}

TEST(Raft, NothingToDo) {
  struct Case {
    const char* what;
    bool enable;
    bool withParts;
  } cases[] = {{"raft off", false, true}, {"first model layer without parts", true, false}};
  for (const Case& c : cases) {
    slice_data_t data;
    data.config.raft.enable = c.enable;
    data.raftLayers.resize(2);
    // In the second case layer 1 does have a part, so it is the first layer alone that stops the
    // raft.
    data.layers.push_back(c.withParts ? model_layer(180, {centred(10000)}) : layer(180, {volume(volume_type_t::general)}));
    data.layers.push_back(model_layer(180, {centred(10000)}));
    opt_data_t opt;
    opt.models.resize(1);
    Raft(opt).doCraft(data);
    for (const layer_data_t& l : data.raftLayers) EXPECT_TRUE(l.volumes.empty()) << c.what;
    EXPECT_EQ(data.layers[1].volumes.size(), 1u) << c.what;
  }
  // Raft layers without any model layer stay empty.
  slice_data_t data;
  data.raftLayers.resize(2);
  opt_data_t opt;
  // With no model layers there is no first layer to take an outline from, and doCraft has to
  // return without reading one.
  Raft(opt).doCraft(data);
  for (const layer_data_t& l : data.raftLayers) EXPECT_TRUE(l.volumes.empty());
}

TEST(Raft, OutlineIsClippedToThePlatform) {
  slice_data_t data;
  data.raftLayers.resize(1);
  data.config.poly2img.sizeX = 20.f;
  data.config.poly2img.sizeY = 20.f;
  data.layers.push_back(model_layer(180, {centred(16000)}));
  opt_data_t opt;
  opt.models.resize(1);
  Raft(opt).doCraft(data);
  // The model reaches 8000 µm from the centre and the 5000 µm margin would take the raft to 13000;
  // the 20 mm platform, centred on the origin, cuts it at 10000.
  EXPECT_EQ(Polygon::aabb(raft_outline(data.raftLayers[0])), AABB2i(-10000, -10000, 10000, 10000));
}

}  // namespace
}  // namespace zrslicer
