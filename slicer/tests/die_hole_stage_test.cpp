#include "zrslicer/die_hole.h"

#include <gtest/gtest.h>

#include "die_fixture.h"
#include "zrslicer/boost_geo.h"
#include "zrslicer/polygon.h"

namespace zrslicer {
namespace {

using die::block;
using die::block_outer;
using die::bore_ring;

opt_data_t table(std::vector<opt_die_hole_param_t> pairs) {
  opt_data_t options;
  options.dieHoleParams = std::move(pairs);
  return options;
}

const Polygons& outline_of(const slice_data_t& data, std::size_t layer, std::size_t volume = 0,
                           std::size_t part = 0) {
  return data.layers[layer].volumes[volume].parts[part].polys.at(part_polygon_type_t::outline);
}

// Whether the area around `p` is material, whatever the order of the rings.
bool material_at(const Polygons& outline, const IntPoint& p) {
  const Polygons probe{shapes::rect(p.X - 1, p.Y - 1, p.X + 1, p.Y + 1)};
  return Polygon::area(Polygon::intersect(outline, probe)) > 3.;
}

// The ring of the outline that is a hole (clockwise).
Path hole_ring(const Polygons& outline) {
  for (const Path& p : outline)
    if (Polygon::area(p) < 0) return p;
  return Path();
}

// The block with the die's notch: a 2 × 2 mm bore in layers 0..3 that
// opens to the +Y side of the block in layers 4..7.
slice_data_t notched_die() {
  slice_data_t data = block(8, block_outer(), {{bore_ring(-1000, -1000, 1000, 1000), 0, 3}});
  const Path notched{{-10000, -5000}, {10000, -5000}, {10000, 5000}, {1000, 5000},
                     {1000, -1000},   {-1000, -1000}, {-1000, 5000}, {-10000, 5000}};
  for (int l = 4; l < 8; ++l)
    data.layers[std::size_t(l)].volumes[0].parts[0].polys[part_polygon_type_t::outline] = {notched};
  return data;
}

TEST(DieHoleStage, FlatTableGrowsEveryDieHoleByItsOffset) {
  const Path bore = bore_ring(-1000, -1000, 1000, 1000);
  slice_data_t data = block(6, block_outer(), {{bore}});
  DieHole(table({{1, 0.05f}, {100, 0.05f}})).doCraft(data);
  for (std::size_t l = 0; l < 6; ++l) {
    SCOPED_TRACE(l);
    const Polygons& outline = outline_of(data, l);
    ASSERT_EQ(outline.size(), 2u);
    // 2.1 mm square with corners rounded at 50 µm.
    const double grown = 2100. * 2100. - (4 - M_PI) * 50. * 50.;
    EXPECT_NEAR(-Polygon::area(hole_ring(outline)), grown, 1500.);
    EXPECT_EQ(Polygon::aabb(hole_ring(outline)), AABB2i(-1050, -1050, 1050, 1050));
    EXPECT_NEAR(Polygon::area(outline), 200e6 - grown, 1500.);
  }
}

TEST(DieHoleStage, NegativeOffsetShrinksTheHole) {
  slice_data_t data = block(6, block_outer(), {{bore_ring(-1000, -1000, 1000, 1000)}});
  DieHole(table({{1, -0.05f}, {100, -0.05f}})).doCraft(data);
  for (std::size_t l = 0; l < 6; ++l) {
    const Polygons& outline = outline_of(data, l);
    EXPECT_NEAR(-Polygon::area(hole_ring(outline)), 1900. * 1900., 100.);
    EXPECT_EQ(Polygon::aabb(hole_ring(outline)), AABB2i(-950, -950, 950, 950));
  }
}

TEST(DieHoleStage, LeavesTheLayersAloneWithoutTableOrDie) {
  const slice_data_t before = block(6, block_outer(), {{bore_ring(-1000, -1000, 1000, 1000)}});
  struct case_t {
    const char* name;
    std::vector<opt_die_hole_param_t> pairs;
    volume_type_t type;
  };
  const std::vector<case_t> cases{
      {"no table", {}, volume_type_t::dentalDie},
      {"one pair", {{1, 0.05f}}, volume_type_t::dentalDie},
      {"one area twice", {{1, 0.05f}, {1, 0.1f}}, volume_type_t::dentalDie},
      {"not a die", {{1, 0.05f}, {100, 0.05f}}, volume_type_t::general},
      {"zero offset", {{1, 0.f}, {100, 0.f}}, volume_type_t::dentalDie},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.name);
    slice_data_t data = before;
    for (layer_data_t& l : data.layers) l.volumes[0].type = c.type;
    DieHole(table(c.pairs)).doCraft(data);
    for (std::size_t l = 0; l < data.layers.size(); ++l) EXPECT_EQ(outline_of(data, l), outline_of(before, l));
  }
  slice_data_t empty;
  DieHole(table({{1, 0.05f}, {100, 0.05f}})).doCraft(empty);
  EXPECT_TRUE(empty.layers.empty());
}

TEST(DieHoleStage, EveryPartOfTheDieReceivesTheBandsOfAllItsHoles) {
  // The die's second part, a block beside the one with the bore.
  slice_data_t data = block(6, block_outer(), {{bore_ring(-1000, -1000, 1000, 1000)}});
  const Path side = shapes::rect(20000, -5000, 30000, 5000);
  for (layer_data_t& l : data.layers) l.volumes[0].parts.push_back(layers::part({side}));
  DieHole(table({{1, -0.05f}, {100, -0.05f}})).doCraft(data);
  for (std::size_t l = 0; l < 6; ++l) {
    SCOPED_TRACE(l);
    // The filling band is laid into the second part too, as an island.
    const Polygons& second = outline_of(data, l, 0, 1);
    EXPECT_GT(second.size(), 1u);
    EXPECT_TRUE(material_at(second, IntPoint(25000, 0)));
    EXPECT_TRUE(material_at(second, IntPoint(-975, 0)));
    EXPECT_FALSE(material_at(second, IntPoint(0, 0)));
  }
}

TEST(DieHoleStage, OpenWallsOfANotchAreCutLikeTheBore) {
  slice_data_t data = notched_die();
  DieHole(table({{1, 0.05f}, {100, 0.05f}})).doCraft(data);
  for (std::size_t l = 0; l < 8; ++l) {
    SCOPED_TRACE(l);
    const Polygons& outline = outline_of(data, l);
    // Material 25 µm beside the old wall is gone; 100 µm away it stays.
    for (const IntPoint& p : {IntPoint(1025, 0), IntPoint(-1025, 0), IntPoint(0, -1025)})
      EXPECT_FALSE(material_at(outline, p)) << p.X << "," << p.Y;
    for (const IntPoint& p : {IntPoint(1100, 0), IntPoint(-1100, 0), IntPoint(0, -1100)})
      EXPECT_TRUE(material_at(outline, p)) << p.X << "," << p.Y;
  }
  // Above the bore the notch walls are cut up to where the stretches reach.
  EXPECT_FALSE(material_at(outline_of(data, 4), IntPoint(1025, 1000)));
  EXPECT_TRUE(material_at(outline_of(data, 4), IntPoint(1025, 4000)));
}

}  // namespace
}  // namespace zrslicer
