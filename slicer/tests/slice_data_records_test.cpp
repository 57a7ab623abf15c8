#include "zrslicer/slice_data.h"

#include <gtest/gtest.h>

namespace zrslicer {
namespace {

// The numbers travel between the command line, the stages and the writers.
TEST(SliceDataRecords, EnumNumbersAndDefaults) {
  EXPECT_EQ(static_cast<int>(volume_type_t::general), 0);
  EXPECT_EQ(static_cast<int>(volume_type_t::makeHole), 5);
  EXPECT_EQ(static_cast<int>(volume_type_t::raft), 6);
  EXPECT_EQ(static_cast<int>(part_polygon_type_t::innerShell), 0);
  EXPECT_EQ(static_cast<int>(part_polygon_type_t::outline), 1);
  EXPECT_EQ(static_cast<int>(part_polygon_type_t::mask), 2);

  part_data_t part;
  EXPECT_EQ(part.flag, 0);
  EXPECT_TRUE(part.polys.empty());
  layer_data_t layer;
  EXPECT_EQ(layer.section, nullptr);
  EXPECT_TRUE(AABB2i().empty());
}

}  // namespace
}  // namespace zrslicer
