// Hollowing: shells, floors and ceilings, and the honeycomb in between.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "infill_fixture.h"
#include "zrslicer/infill.h"
#include "zrmesh/Parallel.h"

namespace zrslicer {
namespace {

using namespace infill_fixture;
using shapes::centred;

// Runs the stage with any progress lines kept off the test output; the
// process-wide stage weights are left alone.
void hollow(slice_data_t& data) {
  testing::internal::CaptureStdout();
  Infill().doCraft(data);
  testing::internal::GetCapturedStdout();
}

double removedArea(const slice_data_t& before, const slice_data_t& after, std::size_t layer,
                   std::size_t volume = 0) {
  return Polygon::area(outline_of(before, layer, volume)) - Polygon::area(outline_of(after, layer, volume));
}

TEST(Infill, SettingsFromTheConfiguration) {
  struct case_t {
    float layerHeight, infillThickness, shellThickness, precision;
    int32_t zStep, minArea, shell, tolerance, wall;
  };
  const case_t cases[] = {
      {0.05f, 1.0f, 2.0f, 0.1f, 2, 100000, 2000, 100, 1000},
      // zPrecision below the layer height: every layer is consulted.
      {0.18f, 1.0f, 2.0f, 0.1f, 1, 100000, 2000, 100, 1000},
      // A thin wall makes small pieces worth keeping.
      {0.025f, 0.1f, 2.5f, 0.05f, 4, 10000, 2500, 50, 100},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.layerHeight);
    slicer_config_t config = hollow_config();
    config.layerHeight = c.layerHeight;
    config.infill.infillThickness = c.infillThickness;
    config.infill.shellThickness = c.shellThickness;
    config.precision = c.precision;
    Infill infill;
    infill.init_vals(config);
    EXPECT_EQ(infill.shell_thickness(), c.shell);
    EXPECT_EQ(infill.hollow().z_step(), c.zStep);
    EXPECT_EQ(infill.hollow().min_area(), c.minArea);
    EXPECT_EQ(infill.hollow().tolerance(), c.tolerance);
    EXPECT_EQ(infill.hollow().hexa_mask().wall_width(), c.wall);
    EXPECT_EQ(infill.hollow().top_solid_cnt(), 40);
    EXPECT_EQ(infill.hollow().bottom_solid_cnt(), 40);
  }
}

TEST(Infill, TenMillimetreColumnKeepsFloorAndCeilingAndCarriesTheInnerRing) {
  const Polygons square{centred(10000)};
  const slice_data_t before = stack(hollow_config(), 200, column(square));
  slice_data_t data = before;
  hollow(data);
  for (std::size_t i = 0; i < 200; ++i) {
    SCOPED_TRACE(i);
    // Every layer gets its inner shell, the 6 mm square.
    ASSERT_TRUE(has_inner_shell(data, i));
    const Polygons& shell = data.layers[i].volumes[0].parts[0].polys.at(part_polygon_type_t::innerShell);
    EXPECT_EQ(Polygon::area(shell), 36e6);
    const Polygons& outline = outline_of(data, i);
    if (i < 40 || i >= 160) {
      EXPECT_EQ(outline, square);
      continue;
    }
    // One cell covers the whole interior: the shell's ring is all that stays.
    ASSERT_EQ(outline.size(), 2u);
    EXPECT_EQ(Polygon::area(outline), 64e6);
    EXPECT_EQ(Polygon::aabb(outline), Polygon::aabb(square));
  }
}

struct density_case_t {
  float density;
  bool hollowed;
  bool wholeInterior;
};

TEST(Infill, DensityDecidesBetweenSolidLatticeAndEmptyInterior) {
  // A 40 mm column: the ring of the shell is 40² - 36² mm².
  const double ring = 304e6, interior = 1296e6;
  const density_case_t cases[] = {
      {1.0f, false, false},   {0.996f, false, false}, {0.995f, true, false},
      {0.2f, true, false},    {0.0005f, true, true},  {0.0f, true, true},
  };
  for (const density_case_t& c : cases) {
    SCOPED_TRACE(c.density);
    slicer_config_t config = hollow_config();
    config.infill.density = c.density;
    const slice_data_t before = stack(config, 100, column({centred(40000)}));
    slice_data_t data = before;
    hollow(data);
    if (!c.hollowed) {
      EXPECT_EQ(data.layers[50].volumes[0].parts[0].polys, before.layers[50].volumes[0].parts[0].polys);
      continue;
    }
    const double left = Polygon::area(outline_of(data, 50));
    if (c.wholeInterior) {
      EXPECT_EQ(left, ring);
    } else {
      EXPECT_GT(left, ring);
      // The walls take about the density's share of the interior.
      EXPECT_NEAR((left - ring) / interior, c.density, 0.1);
    }
  }
}

TEST(Infill, FortyMillimetreColumnHasItsCellsAtTheLatticeSteps) {
  slice_data_t data = stack(hollow_config(), 100, column({centred(40000)}));
  hollow(data);
  Infill infill;
  infill.init_vals(hollow_config());
  const HexaMask& mask = infill.hollow().hexa_mask();
  const int64_t dx = mask.col_step(), dy = mask.row_step();
  ASSERT_EQ(dx, 8202);
  ASSERT_EQ(dy, 9470);
  const Path& cell = mask.hexagon();
  const double cellArea = Polygon::area(cell);

  // The cells wholly inside the 36 mm interior, around the centre (0, 0).
  const AABB2i interior(-18000, -18000, 18000, 18000);
  std::vector<std::pair<int64_t, int64_t>> expected;
  for (const Path& c : mask.get_hexa_mask({centred(36000)}, {0, 0})) {
    const AABB2i b = Polygon::aabb(c);
    if (b.minX >= interior.minX && b.maxX <= interior.maxX && b.minY >= interior.minY && b.maxY <= interior.maxY)
      expected.push_back({(b.minX + b.maxX) / 2, (b.minY + b.maxY) / 2});
  }
  ASSERT_GE(expected.size(), 5u);

  std::vector<std::pair<int64_t, int64_t>> whole;
  for (const Path& ring : outline_of(data, 50)) {
    if (Polygon::area(ring) >= 0 || std::abs(Polygon::area(ring)) != cellArea) continue;
    const AABB2i b = Polygon::aabb(ring);
    const int64_t x = (b.minX + b.maxX) / 2, y = (b.minY + b.maxY) / 2;
    ASSERT_EQ(x % dx, 0);
    const int64_t shift = ((x / dx) % 2 == 0) ? 0 : dy / 2;
    EXPECT_EQ((y - shift) % dy, 0);
    whole.push_back({x, y});
  }
  std::sort(whole.begin(), whole.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(whole, expected);
  // The cells form prisms: the same outline in every hollowed layer.
  for (std::size_t i = 40; i < 60; ++i) EXPECT_EQ(outline_of(data, i), outline_of(data, 50)) << i;
}

TEST(Infill, FloorWithinTheBottomCountStaysSolid) {
  // A 10 mm column carrying a 30 mm block from layer 100 on.
  const slice_data_t before =
      stack(hollow_config(), 240, [](int i) { return Polygons{centred(i < 100 ? 10000 : 30000)}; });
  slice_data_t data = before;
  hollow(data);
  // Just above the block's floor only the column's interior goes on up.
  EXPECT_EQ(removedArea(before, data, 110), 36e6);
  // 40 layers above the floor the whole block is hollowed.
  EXPECT_GT(removedArea(before, data, 150), 400e6);
  // The column itself below the block.
  EXPECT_EQ(removedArea(before, data, 80), 36e6);
}

TEST(Infill, ShortModelBesideATallOneKeepsItsCeiling) {
  // The stack is 200 layers high; the short model ends with layer 99.
  slice_data_t before = stack(hollow_config(), 200);
  add_model(before, [](int i) { return i < 100 ? Polygons{centred(10000)} : Polygons{}; });
  add_model(before, column({shapes::square(20000, -5000, 10000)}));
  slice_data_t data = before;
  hollow(data);
  // Above its top the layers hold no part of it: nothing is interior there.
  EXPECT_EQ(removedArea(before, data, 40), 36e6);
  EXPECT_EQ(removedArea(before, data, 60), 36e6);
  for (std::size_t i = 61; i < 100; ++i) EXPECT_EQ(removedArea(before, data, i), 0.0) << i;
  EXPECT_EQ(removedArea(before, data, 120, 1), 36e6);
}

TEST(Infill, LowFlangeKeepsItsTopWhenTheHollowReachesThePlatform) {
  // A 30 mm flange 20 layers high around the foot of a 10 mm column.
  slicer_config_t config = hollow_config();
  config.infill.hollowTouchPlat = true;
  const slice_data_t before = stack(config, 200, [](int i) { return Polygons{centred(i < 20 ? 30000 : 10000)}; });
  slice_data_t data = before;
  hollow(data);
  // Open onto the platform under the column, but the flange's ceiling
  // lies within the top count: its interior stays solid.
  for (const std::size_t i : {0u, 5u, 19u}) EXPECT_EQ(removedArea(before, data, i), 36e6) << i;
}

TEST(Infill, HollowMayReachThePlatform) {
  slicer_config_t config = hollow_config();
  const Polygons square{centred(10000)};
  for (const bool touch : {false, true}) {
    SCOPED_TRACE(touch);
    config.infill.hollowTouchPlat = touch;
    const slice_data_t before = stack(config, 200, column(square));
    slice_data_t data = before;
    hollow(data);
    for (const std::size_t i : {0u, 39u}) EXPECT_EQ(removedArea(before, data, i), touch ? 36e6 : 0.0) << i;
    EXPECT_EQ(removedArea(before, data, 40), 36e6);
    EXPECT_EQ(removedArea(before, data, 160), 0.0);
  }
}

TEST(Infill, PartThinnerThanTwoShellsStaysSolid) {
  const Polygons thin{centred(3000)};
  slice_data_t data = stack(hollow_config(), 100, column(thin));
  hollow(data);
  for (std::size_t i = 0; i < 100; ++i) {
    EXPECT_FALSE(has_inner_shell(data, i)) << i;
    EXPECT_EQ(outline_of(data, i), thin) << i;
  }
}

TEST(Infill, OnlyGeneralAndDentalDieModelsAreHollowed) {
  const volume_type_t types[] = {volume_type_t::postSupport, volume_type_t::makeHole, volume_type_t::general,
                                 volume_type_t::postSupportTip, volume_type_t::dentalDie, volume_type_t::raft};
  slice_data_t before = stack(hollow_config(), 100);
  for (int k = 0; k < 6; ++k)
    add_model(before, column({shapes::square(-80000 + 25000 * k, -5000, 10000)}), types[k]);
  slice_data_t data = before;
  hollow(data);
  for (std::size_t k = 0; k < 6; ++k) {
    SCOPED_TRACE(k);
    const bool model = types[k] == volume_type_t::general || types[k] == volume_type_t::dentalDie;
    EXPECT_EQ(has_inner_shell(data, 50, k), model);
    EXPECT_EQ(removedArea(before, data, 50, k), model ? 36e6 : 0.0);
  }
}

TEST(Infill, PartsWithoutOutlineGetAnEmptyOne) {
  slice_data_t data = stack(hollow_config(), 100, column({centred(10000)}));
  data.layers[60].volumes[0].parts.emplace_back();  // no polygons at all
  hollow(data);
  const part_data_t& bare = data.layers[60].volumes[0].parts[1];
  ASSERT_EQ(bare.polys.count(part_polygon_type_t::outline), 1u);
  EXPECT_TRUE(bare.polys.at(part_polygon_type_t::outline).empty());
  EXPECT_EQ(bare.polys.count(part_polygon_type_t::innerShell), 0u);
}

TEST(Infill, ModelWithoutInteriorAnywhereIsLeftAsItIs) {
  // Two models: an empty one (no parts in any layer) before a real one.
  slice_data_t before = stack(hollow_config(), 100);
  add_model(before, [](int) { return Polygons{}; });
  add_model(before, column({centred(10000)}));
  slice_data_t data = before;
  hollow(data);
  EXPECT_EQ(removedArea(before, data, 50, 1), 36e6);
  EXPECT_TRUE(data.layers[50].volumes[0].parts.empty());
}

TEST(Infill, SameOutlinesWhateverTheThreadCount) {
  auto run = [](unsigned workers) {
    zrmesh::setThreadLimit(workers);
    slice_data_t data = stack(hollow_config(), 100, [](int i) {
      return Polygons{shapes::circle(1000, -2000, 12000 + 40 * (i % 7), 90), shapes::reversed(centred(4000))};
    });
    hollow(data);
    return data;
  };
  const slice_data_t one = run(1);
  const slice_data_t four = run(4);
  zrmesh::setThreadLimit(0);
  for (std::size_t i = 0; i < one.layers.size(); ++i) {
    EXPECT_EQ(one.layers[i].volumes[0].parts[0].polys, four.layers[i].volumes[0].parts[0].polys) << i;
  }
  // Hollowed indeed: the outer ring, the bore and the cells.
  EXPECT_GT(outline_of(one, 50).size(), 4u);
}

}  // namespace
}  // namespace zrslicer
