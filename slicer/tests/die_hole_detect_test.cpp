/*
 * Tests the search for die holes on blocks whose bores are known rectangles. detect configures a
 * DieHoleDetect with init_vals, which must come first because it derives the limits, and then
 * searches one volume. A bore counts when no material covers it, it goes down to layer 0 at the
 * platform and its area is within the limits; each layer then lists its outline under the group
 * id. Where several groups join, the outline moves from holes to shared_holes.
 */
#include "zrslicer/die_hole_detect.h"

#include <gtest/gtest.h>

#include "die_fixture.h"
#include "zrslicer/polygon.h"

namespace zrslicer {
namespace {

using die::block;
using die::block_outer;
using die::bore_ring;

// The volume number is the index within each layer's volumes; the default 0 is the block itself.
die_hole_data_t detect(const slice_data_t& data, std::size_t volume = 0) {
  DieHoleDetect d;
  d.init_vals(data.config, craft_type_t::dieHole, "dieHole");
  die_hole_data_t holes;
  d.detect_die_holes(data, volume, holes, 0.f, 1.f);
  return holes;
}

TEST(DieHoleDetect, ConfigurationInUnits) {
  slicer_config_t config;
  config.precision = 0.1f;
  config.layerHeight = 0.05f;
  config.dieHole.minHoleArea = 1.5f;
  config.dieHole.maxEstimatedArea = 150.f;
  config.dieHole.minHoleAngle = 45.f;
  DieHoleDetect d;
  d.init_vals(config, craft_type_t::exportDieInfo, "exportDieInfo");
  // Lengths change from mm to µm and areas from mm² to µm²: 0.1 becomes 100, and 1.5 becomes
  // 1500000.
  EXPECT_EQ(d.tolerance, 100);
  EXPECT_EQ(d.min_hole_area, 1500000);
  EXPECT_EQ(d.max_estimated_area, 150000000);
  // 50 µm over tan 45° in single precision.
  EXPECT_EQ(d.max_layer_shift, 50);
  EXPECT_EQ(d.craft_type, craft_type_t::exportDieInfo);
  config.dieHole.minHoleAngle = 60.f;
  d.init_vals(config, craft_type_t::dieHole, "dieHole");
  // 50 / tan 60° is 28.87, so the fraction is cut off, not rounded. The second init_vals on the
  // same object has to replace the earlier value.
  EXPECT_EQ(d.max_layer_shift, 28);
}

TEST(DieHoleDetect, BoresThroughTheBlockAreGroupsInOrderOfAppearance) {
  const std::vector<Path> rings{bore_ring(-8000, -1000, -6000, 1000), bore_ring(-1000, -1000, 1000, 1000),
                                bore_ring(5000, -1500, 8000, 1500)};
  for (std::size_t n = 1; n <= 3; ++n) {
    SCOPED_TRACE(n);
    std::vector<die::bore_t> bores;
    // Without layer numbers a bore runs from layer 0 through all layers, so each group's top layer
    // is 7, the last of the eight.
    for (std::size_t i = 0; i < n; ++i) bores.push_back({rings[i]});
    const slice_data_t data = block(8, block_outer(), bores);
    const die_hole_data_t holes = detect(data);
    ASSERT_EQ(holes.group_cnt, int(n));
    ASSERT_EQ(holes.ldatas.size(), 8u);
    for (int g = 0; g < int(n); ++g) EXPECT_EQ(holes.top_layers.at(g), 7);
    for (const die_hole_ldata_t& l : holes.ldatas) {
      ASSERT_EQ(l.holes.size(), n);
      EXPECT_TRUE(l.shared_holes.empty());
      EXPECT_TRUE(l.linestrs.empty());
      for (int g = 0; g < int(n); ++g) {
        // Stored counter-clockwise.
        EXPECT_DOUBLE_EQ(Polygon::area(l.holes.at(g)), -Polygon::area(rings[std::size_t(g)]));
      }
    }
  }
}

TEST(DieHoleDetect, HolesThatAreNoDieHoles) {
  struct case_t {
    const char* name;
    std::vector<die::bore_t> bores;
  };
  // At 4 mm² this bore is well between the limits of 1 and 150 mm², so the first two cases are
  // refused for their layers alone.
  const Path bore = bore_ring(-1000, -1000, 1000, 1000);
  const std::vector<case_t> cases{
      // Ends inside the die: does not reach the platform.
      {"blind from the top", {{bore, 3, 7}}},
      // Closed over by material above: not open to the top.
      {"cavity", {{bore, 0, 5}}},
      // Exactly the minimum area (1 mm²): big enough, but not open by more.
      {"minimum area", {{bore_ring(-500, -500, 500, 500)}}},
      {"below minimum area", {{bore_ring(-400, -400, 400, 400)}}},
      // 13 × 13 mm is more than the 150 mm² a die hole may have.
      {"too wide", {{bore_ring(-6500, -6500, 6500, 6500)}}},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.name);
    // Deeper than block_outer, which is only 10 mm in y, so that the 13 mm bore still has 3.5 mm
    // of wall around it.
    const Path outer = shapes::rect(-10000, -10000, 10000, 10000);
    const die_hole_data_t holes = detect(block(8, outer, c.bores));
    EXPECT_EQ(holes.group_cnt, 0);
    EXPECT_TRUE(holes.top_layers.empty());
    for (const die_hole_ldata_t& l : holes.ldatas) {
      EXPECT_TRUE(l.holes.empty());
      EXPECT_TRUE(l.shared_holes.empty());
    }
  }
}

TEST(DieHoleDetect, MergedHolesAreSharedAndSplitFollowsTheLargerOverlap) {
  // Two bores on top join into one wide bore in layers 0..3.
  const Path left = bore_ring(-3000, -1000, -1000, 1000);
  // The bores are 2 mm apart, and the wide one below covers both and the gap between them.
  const Path right = bore_ring(1000, -1000, 3000, 1000);
  const Path wide = bore_ring(-3000, -1000, 3000, 1000);
  const die_hole_data_t merged =
      detect(block(8, block_outer(), {{left, 4, 7}, {right, 4, 7}, {wide, 0, 3}}));
  // Joining further down does not merge the ids: both groups stay, although neither owns an
  // outline in layers 0 to 3.
  EXPECT_EQ(merged.group_cnt, 2);
  for (int l = 0; l < 8; ++l) {
    SCOPED_TRACE(l);
    const die_hole_ldata_t& ld = merged.ldatas[std::size_t(l)];
    if (l >= 4) {
      EXPECT_EQ(ld.holes.size(), 2u);
      EXPECT_TRUE(ld.shared_holes.empty());
    } else {
      EXPECT_TRUE(ld.holes.empty());
      ASSERT_EQ(ld.shared_holes.size(), 1u);
      // The wide bore is 6000 × 2000 µm.
      EXPECT_DOUBLE_EQ(Polygon::area(ld.shared_holes[0]), 12e6);
    }
  }

  // One bore on top splits into a large and a small one below: the id
  // follows the large one, the small one is nobody's.
  const Path top = bore_ring(-3000, -1000, 3000, 1000);
  const Path big = bore_ring(-3000, -1000, 1000, 1000);
  // The overlap with the top bore is 8 mm² for the large one and 2 mm² for this one. Its 2 mm² is
  // above the minimum area, so it is not left out for its size.
  const Path small = bore_ring(2000, -1000, 3000, 1000);
  const die_hole_data_t split =
      detect(block(8, block_outer(), {{top, 4, 7}, {big, 0, 3}, {small, 0, 3}}));
  ASSERT_EQ(split.group_cnt, 1);
  for (int l = 0; l < 4; ++l) {
    const die_hole_ldata_t& ld = split.ldatas[std::size_t(l)];
    ASSERT_EQ(ld.holes.size(), 1u);
    EXPECT_DOUBLE_EQ(Polygon::area(ld.holes.at(0)), 8e6);
  }
}

TEST(DieHoleDetect, ShadowIsTheOutlineSeenFromAbove) {
  slice_data_t data = block(4, block_outer(), {{bore_ring(-1000, -1000, 1000, 1000)}});
  // A second volume of another model beside it is not part of the shadow.
  for (layer_data_t& l : data.layers)
    l.volumes.push_back(layers::volume(volume_type_t::general, {layers::part({shapes::rect(20000, 0, 21000, 1000)})}));
  DieHoleDetect d;
  d.init_vals(data.config, craft_type_t::dieHole, "dieHole");
  die_hole_data_t holes;
  Polygons shadow{shapes::centred(5)};  // replaced
  d.detect_die_holes(data, 0, holes, shadow, 0.f, 1.f);
  // The block's 20 × 10 mm less the 2 × 2 mm bore, which is open in every layer and so stays open
  // seen from above.
  EXPECT_DOUBLE_EQ(Polygon::area(shadow), 200e6 - 4e6);
  EXPECT_EQ(Polygon::aabb(shadow), AABB2i(-10000, -5000, 10000, 5000));

  // The second volume is a solid square without a bore, so searching it finds no group.
  const die_hole_data_t none = detect(data, 1);
  EXPECT_EQ(none.group_cnt, 0);
}

TEST(DieHoleDetect, PathValidityNeedsThePlatformAndANarrowMean) {
  DieHoleDetect d;
  // Set by hand instead of through init_vals, so that squares of a few µm can lie on either side
  // of the limit.
  d.max_estimated_area = 10;
  die_hole_node_t top, bottom;
  top.layer = 1;
  bottom.layer = 0;
  top.region = {shapes::square(0, 0, 3)};     // 9 µm²
  bottom.region = {shapes::square(0, 0, 3)};
  // The path is listed from the top down and its last node lies in layer 0. Both areas are 9, so
  // the mean stays under 10.
  EXPECT_TRUE(d.is_hole_path_valid({&top, &bottom}));
  // Alone, the node in layer 1 never gets to the platform, whatever its area.
  EXPECT_FALSE(d.is_hole_path_valid({&top}));
  // (9 + 12) / 2 = 10.5: the mean decides, not the single areas.
  bottom.region = {shapes::rect(0, 0, 3, 4)};  // mean 10.5
  EXPECT_FALSE(d.is_hole_path_valid({&top, &bottom}));
}

}  // namespace
}  // namespace zrslicer
