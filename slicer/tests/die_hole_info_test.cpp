#include "zrslicer/die_hole_info.h"

#include <gtest/gtest.h>

#include <cmath>

#include "polygon_test_shapes.h"
#include "zrslicer/die_hole_fun.h"

namespace zrslicer {
namespace {

// Layers whose group-0 hole is a square of the given side (µm); 0 for none.
die_hole_data_t square_holes(const std::vector<int64_t>& sides) {
  die_hole_data_t data;
  for (int64_t side : sides) {
    die_hole_ldata_t l;
    if (side > 0) l.holes[0] = shapes::square(0, 0, side);
    data.ldatas.push_back(l);
  }
  data.group_cnt = 1;
  return data;
}

TEST(DieHoleInfo, LayerAreaCountsGroupsAndSharedHoles) {
  die_hole_ldata_t l;
  l.holes[0] = shapes::square(0, 0, 1000);
  l.holes[3] = shapes::square(5000, 0, 2000);
  l.shared_holes = {shapes::square(0, 5000, 3000)};
  l.linestrs[1] = {Path{{0, 0}, {100000, 0}}};
  EXPECT_FLOAT_EQ(DieHoleInfo().get_layer_area(l), 14e6f);
}

TEST(DieHoleInfo, StepLayerIsWhereTheHoleAreaFallsSharply) {
  struct case_t {
    const char* name;
    std::vector<int64_t> sides;
    int step;
  };
  const std::vector<case_t> cases{
      {"one layer", {1000}, 0},
      {"two layers", {3000, 1000}, 0},
      {"no fall", {1000, 1000, 1000, 1000}, 0},
      // Equal areas give a mean change of 0: the first fall is the step.
      {"constant then falling", {3000, 3000, 3000, 1000, 1000}, 3},
      // Changes of about 6000 µm² per layer, then a fall of over 100 means.
      {"gradual then falling", {3000, 3001, 3002, 3003, 1000, 1000}, 4},
      // The fall over two layers moves the step to the second.
      {"falling over two layers", {3000, 3001, 3002, 3003, 2000, 1000, 1000}, 5},
      // A layer without holes is no fall.
      {"gap", {3000, 3000, 0, 1000}, 0},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DieHoleInfo().get_area_step_layer(square_holes(c.sides)), c.step);
  }
}

TEST(DieHoleInfo, AveragesTheOutlinesFromTheStepLayerUp) {
  die_hole_data_t data = square_holes({3000, 3000, 3000, 1000, 1000, 2000});
  data.ldatas[5].holes[1] = shapes::square(9000, 0, 500);
  data.ldatas[4].shared_holes = {shapes::square(0, 9000, 5000)};
  std::map<int, die_hole_info_t> infos;
  DieHoleInfo().get_die_hole_info(data, infos);
  ASSERT_EQ(infos.size(), 2u);
  EXPECT_FLOAT_EQ(infos.at(0).avg_area, 2e6f);  // (1 + 1 + 4) mm² / 3
  EXPECT_EQ(infos.at(0).contour, shapes::square(0, 0, 1000));
  EXPECT_FLOAT_EQ(infos.at(1).avg_area, 0.25e6f);
}

std::vector<opt_die_hole_param_t> table(std::initializer_list<opt_die_hole_param_t> pairs) { return pairs; }

TEST(DieHoleFun, TableLookup) {
  struct case_t {
    const char* name;
    std::vector<opt_die_hole_param_t> table;
    float areaMm2;
    int offset;
  };
  const std::vector<case_t> cases{
      {"flat, small hole", table({{1, 0.05f}, {100, 0.05f}}), 0.2f, 50},
      {"flat, inside", table({{1, 0.05f}, {100, 0.05f}}), 9.f, 50},
      {"flat, large hole", table({{1, 0.05f}, {100, 0.05f}}), 400.f, 50},
      // Sides 1 and 3 mm; a 4 mm² hole has side 2: halfway.
      {"interpolated", table({{1, 0.f}, {9, 0.1f}}), 4.f, 50},
      {"order of the pairs", table({{9, 0.1f}, {1, 0.f}}), 4.f, 50},
      {"on a point", table({{1, 0.f}, {9, 0.1f}, {25, -0.1f}}), 9.f, 100},
      {"between later points", table({{1, 0.f}, {9, 0.1f}, {25, -0.1f}}), 16.f, 0},
      {"extrapolated below", table({{4, 0.1f}, {16, 0.2f}}), 1.f, 50},
      {"extrapolated above", table({{1, 0.f}, {4, 0.05f}}), 9.f, 100},
      {"clamped above", table({{1, 0.f}, {4, 0.35f}}), 4.f, 200},
      {"clamped below", table({{1, 0.f}, {4, -1.f}}), 4.f, -200},
      {"below half a micrometre", table({{1, 0.0004f}, {4, 0.0004f}}), 2.f, 0},
      {"half rounds away from zero", table({{1, -0.0015f}, {4, -0.0015f}}), 2.f, -2},
      // Equal sides would divide by zero; the first pair given is kept.
      {"equal areas", table({{4, 0.1f}, {4, 0.2f}, {16, 0.1f}}), 1.f, 100},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.name);
    const DieHoleFun fun(c.table);
    ASSERT_TRUE(fun.is_valid());
    EXPECT_EQ(fun.get_ofs_dist(c.areaMm2 * 1e6f), c.offset);
  }
}

TEST(DieHoleFun, FewerThanTwoPairsIsNoTable) {
  EXPECT_FALSE(DieHoleFun(table({})).is_valid());
  EXPECT_FALSE(DieHoleFun(table({{1, 0.05f}})).is_valid());
  EXPECT_FALSE(DieHoleFun(table({{1, 0.05f}, {1, 0.1f}})).is_valid());
  // A negative area has no side.
  EXPECT_FALSE(DieHoleFun(table({{-1, 0.05f}, {1, 0.1f}})).is_valid());
  const DieHoleFun sorted(table({{100, 0.f}, {1, 0.f}, {25, 0.f}}));
  ASSERT_EQ(sorted.points.size(), 3u);
  EXPECT_FLOAT_EQ(sorted.points[0].first, 1.f);
  EXPECT_FLOAT_EQ(sorted.points[1].first, 5.f);
  EXPECT_FLOAT_EQ(sorted.points[2].first, 10.f);
}

}  // namespace
}  // namespace zrslicer
