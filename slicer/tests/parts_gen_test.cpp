/*
 * Checks how SliceGenParts turns the rings of a slice into the parts of a volume. initVals has to
 * come first: it takes offsets and precision in millimetres from the config and keeps them in
 * micrometres. genParts then moves the walls, splits the rings and replaces the volume's parts,
 * each with its rings stored under the outline key. Results are compared by bounding box and sign
 * of area, so the start point of a ring doesn't matter.
 */
#include "zrslicer/slice_gen_parts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "zrslicer/polygon.h"

using namespace zrslicer;

namespace {

// Gives a square of side 2 * half around the origin, counter-clockwise for an outer ring and
// reversed for a hole.
Path square(int64_t half, bool ccw) {
  Path p = {{-half, -half}, {half, -half}, {half, half}, {-half, half}};
  if (!ccw) std::reverse(p.begin(), p.end());
  return p;
}

// A 10 mm plate with a 4 mm square hole, as the slicer leaves it.
Polygons plate_with_hole() { return {square(5000, true), square(2000, false)}; }

}  // namespace

TEST(SliceGenParts, SettingsComeFromTheDimensionAndPrecision) {
  slicer_config_t config;
  config.dimension.innerOfs = 0.05f;
  config.dimension.outerOfs = -0.1f;
  SliceGenParts parts;
  parts.initVals(config);
  EXPECT_EQ(parts.innerOffset(), 0);  // dimension off
  EXPECT_EQ(parts.outerOffset(), 0);
  EXPECT_EQ(parts.tolerance(), 100);
  EXPECT_EQ(parts.minArea(), 5000);

  // Both limits follow the precision: the default gives a tolerance of 100 and a minimum area of
  // 100² / 2 = 5000, while 0.05 mm gives 50 and 50² / 2 = 1250.
  config.dimension.enable = true;
  config.precision = 0.05f;
  parts.initVals(config);
  EXPECT_EQ(parts.innerOffset(), 50);
  EXPECT_EQ(parts.outerOffset(), -100);
  EXPECT_EQ(parts.tolerance(), 50);
  EXPECT_EQ(parts.minArea(), 1250);
}

TEST(SliceGenParts, CompensationMovesOuterAndHoleWallsOutwards) {
  const struct {
    const char* what;
    bool dimension;
    float inner, outer;
    bool makeHole;
    bool section;
    double outlineOffset;
    // Half sides after the offset. An outer offset of 0.1 mm takes 5000 to 5100 and an inner one
    // of 0.05 mm takes the hole from 2000 to 1950. A make-hole model turns both signs, giving 4900
    // and 2050. A section's -0.02 mm applies to both walls, giving 4980 and 2020.
    int64_t outerHalf, holeHalf;  // 0: the hole closed
  } cases[] = {
      {"dimension off: split only", false, 0.05f, 0.05f, false, false, 0, 5000, 2000},
      {"both 0.05 mm: 10.1 mm with a 3.9 mm hole", true, 0.05f, 0.05f, false, false, 0, 5050, 1950},
      {"inner 0.05, outer 0.1", true, 0.05f, 0.1f, false, false, 0, 5100, 1950},
      {"inner offset closing the hole", true, 2.5f, 0.1f, false, false, 0, 5100, 0},
      {"make-hole model shrinks", true, 0.f, 0.1f, true, false, 0, 4900, 2000},
      {"make-hole model, both offsets", true, 0.05f, 0.05f, true, false, 0, 4950, 2050},
      {"profile section overrides the dimension", true, 0.1f, 0.1f, false, true, -0.02, 4980, 2020},
      {"make-hole model ignores the section", true, 0.1f, 0.1f, true, true, -0.02, 4900, 2100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    slicer_config_t config;
    config.dimension.enable = c.dimension;
    config.dimension.innerOfs = c.inner;
    config.dimension.outerOfs = c.outer;
    SliceGenParts builder;
    builder.initVals(config);
    ref_dlp_section_t section;
    section.image.outlineOffset = c.outlineOffset;

    volume_data_t volume;
    volume.parts.resize(3);  // replaced, not added to
    builder.genParts(plate_with_hole(), c.section ? &section : nullptr, c.makeHole, volume);
    ASSERT_EQ(volume.parts.size(), 1u);
    EXPECT_EQ(volume.parts[0].flag, 0);
    ASSERT_EQ(volume.parts[0].polys.size(), 1u);
    const Polygons& rings = volume.parts[0].polys.at(part_polygon_type_t::outline);
    ASSERT_EQ(rings.size(), c.holeHalf ? 2u : 1u);
    const int64_t o = c.outerHalf, h = c.holeHalf;
    EXPECT_EQ(Polygon::aabb(rings[0]), AABB2i(-o, -o, o, o));
    EXPECT_GT(Polygon::area(rings[0]), 0);
    if (h) {
      EXPECT_EQ(Polygon::aabb(rings[1]), AABB2i(-h, -h, h, h));
      EXPECT_LT(Polygon::area(rings[1]), 0);
    }
  }
}

TEST(SliceGenParts, IslandInAHoleIsAPartBeforeThePartAroundIt) {
  SliceGenParts builder;
  // The default config has the dimension off, so the offsets are 0 and the boxes below keep the
  // input's size.
  builder.initVals(slicer_config_t());
  volume_data_t volume;
  builder.genParts({square(5000, true), square(3000, false), square(1000, true)}, nullptr, false, volume);
  ASSERT_EQ(volume.parts.size(), 2u);
  const Polygons& island = volume.parts[0].polys.at(part_polygon_type_t::outline);
  const Polygons& plate = volume.parts[1].polys.at(part_polygon_type_t::outline);
  ASSERT_EQ(island.size(), 1u);
  EXPECT_EQ(Polygon::aabb(island[0]), AABB2i(-1000, -1000, 1000, 1000));
  ASSERT_EQ(plate.size(), 2u);
  EXPECT_EQ(Polygon::aabb(plate[0]), AABB2i(-5000, -5000, 5000, 5000));

  // Nothing cut: a volume without parts.
  builder.genParts({}, nullptr, false, volume);
  EXPECT_TRUE(volume.parts.empty());
}
