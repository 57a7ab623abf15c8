/*
 * Tests the open lines that describe a die hole in layers where its wall is broken through to the
 * side, and the trimming of such lines. trace runs the whole sequence: DieHoleDetect fills the
 * layer records first, then DieHoleOutline adds line strings to the same records. outliner_for
 * skips detection and gives an outliner alone, whose overlap removal and trim member are fed
 * hand-made lines.
 */
#include "zrslicer/die_hole_outline.h"

#include <gtest/gtest.h>

#include "die_fixture.h"
#include "zrslicer/boost_geo.h"
#include "zrslicer/die_hole_detect.h"
#include "zrslicer/polygon.h"

namespace zrslicer {
namespace {

using die::block;
using die::block_outer;
using die::bore_ring;

// Both steps are set up from the same configuration, so they work with the same layer height and
// precision.
die_hole_data_t trace(const slice_data_t& data) {
  DieHoleDetect detect;
  detect.init_vals(data.config, craft_type_t::dieHole, "dieHole");
  die_hole_data_t holes;
  detect.detect_die_holes(data, 0, holes, 0.f, 1.f);
  DieHoleOutline outliner;
  outliner.init_vals(data.config);
  // The layers are passed in ascending order and start at 1, so this loop asks for no lines in
  // layer 0.
  for (std::size_t d = 1; d < data.layers.size(); ++d)
    outliner.get_layer_incomplete_holes_linestrs(data.layers[d], 0, int(d), holes);
  return holes;
}

// The height is given in µm and the configuration holds mm, so 50 becomes 0.05.
DieHoleOutline outliner_for(int layerHeight) {
  slicer_config_t config;
  config.layerHeight = float(layerHeight) / 1000.f;
  config.precision = 0.01f;
  DieHoleOutline o;
  o.init_vals(config);
  return o;
}

// Every layer has both bores as closed outlines, which leaves no gap for a line to fill.
TEST(DieHoleOutline, ClosedBoresGiveNoLineStrings) {
  const die_hole_data_t holes = trace(block(6, block_outer(), {{bore_ring(-1000, -1000, 1000, 1000)},
                                                               {bore_ring(3000, -1000, 5000, 1000)}}));
  ASSERT_EQ(holes.group_cnt, 2);
  for (const die_hole_ldata_t& l : holes.ldatas) EXPECT_TRUE(l.linestrs.empty());
}

TEST(DieHoleOutline, WallsOfABoreThatOpensToTheSideAreTraced) {
  slice_data_t data = block(8, block_outer(), {{bore_ring(-1000, -1000, 1000, 1000), 0, 3}});
  // The block's own outline runs in from the edge at y = 5000 and round the bore, so three of its
  // walls remain and the fourth side is open.
  const Path notched{{-10000, -5000}, {10000, -5000}, {10000, 5000}, {1000, 5000},
                     {1000, -1000},   {-1000, -1000}, {-1000, 5000}, {-10000, 5000}};
  // The bore ends at layer 3, so the layers above have only the notched outline and no separate
  // ring.
  for (int l = 4; l < 8; ++l)
    data.layers[std::size_t(l)].volumes[0].parts[0].polys[part_polygon_type_t::outline] = {notched};
  const die_hole_data_t holes = trace(data);
  ASSERT_EQ(holes.group_cnt, 1);
  // Layer 3 is the last one with a closed ring; the group keeps its id above it, but only as
  // lines.
  EXPECT_EQ(holes.top_layers.at(0), 3);
  const Path bore = shapes::rect(-1000, -1000, 1000, 1000);
  for (std::size_t l = 0; l < 8; ++l) {
    SCOPED_TRACE(l);
    const die_hole_ldata_t& ld = holes.ldatas[l];
    if (l < 4) {
      EXPECT_EQ(ld.holes.size(), 1u);
      EXPECT_TRUE(ld.linestrs.empty());
      continue;
    }
    EXPECT_TRUE(ld.holes.empty());
    ASSERT_EQ(ld.linestrs.size(), 1u);
    const Polygons& lines = ld.linestrs.at(0);
    ASSERT_EQ(lines.size(), 1u);
    // The U of the notch walls, its arms reaching a little further up
    // from layer to layer.
    const double reach = 50. * double(l - 3);
    // The U is 2000 µm across plus two arms. In layer 4 the reach is 50, giving 2000 + 2 × 2050 =
    // 6100; in layer 7 it is 200, giving 6400.
    EXPECT_NEAR(Polygon::length(lines[0], false), 2000. + 2. * (2000. + reach), 30.);
    for (const IntPoint& p : lines[0]) {
      EXPECT_TRUE(p.X == 1000 || p.X == -1000 || p.Y == -1000) << p.X << "," << p.Y;
      EXPECT_LE(p.Y, 1000 + reach + 30);
    }
  }
}

TEST(DieHoleOutline, OverlapRemovalDropsOnlyMuchShorterLinesLyingOnALongerOne) {
  const DieHoleOutline o = outliner_for(50);
  struct case_t {
    const char* name;
    Polygons lines;
    std::size_t kept;
  };
  const Path longLine{{0, 0}, {10000, 0}};
  // A line goes only if it is both much shorter and close along its whole length. 2000 µm at a
  // distance of 30 is dropped, 8000 µm stays beside 10000, and a distance of 300 is too far. The
  // long line comes last in each row, which the check on back() needs.
  const std::vector<case_t> cases{
      {"short on long", {Path{{2000, 30}, {4000, 30}}, longLine}, 1},
      {"similar lengths on top of each other", {Path{{0, 0}, {8000, 0}}, longLine}, 2},
      {"short beside long", {Path{{2000, 300}, {4000, 300}}, longLine}, 2},
      {"ends on the long line, middle leaving it", {Path{{2000, 0}, {3000, 500}, {4000, 0}}, longLine}, 2},
      {"degenerate", {Path{{5, 5}}, longLine}, 1},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.name);
    // The removal works in place and the table is const, so each case gets a copy.
    Polygons lines = c.lines;
    o.remove_overlaped_incomplete_holes_linestrs(lines);
    ASSERT_EQ(lines.size(), c.kept);
    EXPECT_EQ(lines.back(), longLine);
  }
}

TEST(DieHoleOutlineTrim, StretchesAcrossTheReferenceAreDropped) {
  const DieHoleOutline o = outliner_for(50);
  const Path reference{{0, 0}, {10000, 0}};
  // At 30° to the reference everywhere.
  Polygons lines{Path{{0, 100}, {1732, 1100}, {3464, 2100}}};
  o.trim.trim_incomplete_holes_linestrs(reference, false, Path(), lines);
  EXPECT_TRUE(lines.empty());
  // Along it: kept whole.
  lines = {Path{{0, 40}, {5000, 40}, {9000, 40}}};
  o.trim.trim_incomplete_holes_linestrs(reference, false, Path(), lines);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].size(), 3u);
  // Along it with a bent hook at its front: the hook is cut off.
  lines = {Path{{0, 2000}, {0, 40}, {5000, 40}, {9000, 40}}};
  o.trim.trim_incomplete_holes_linestrs(reference, false, Path(), lines);
  ASSERT_EQ(lines.size(), 1u);
  // The first stretch, from (0, 2000) to (0, 40), stands at right angles to the reference. Only
  // its outer point goes, and the corner at (0, 40) becomes the new front.
  EXPECT_EQ(lines[0], (Path{{0, 40}, {5000, 40}, {9000, 40}}));
}

// A score of 1 means straight on and a low one a sharp bend. In the first call the range 1 to 3
// lies between 0.2 at index 0 and 0.3 at index 3.
TEST(DieHoleOutlineTrim, CornerScores) {
  const DieHoleOutline o = outliner_for(50);
  const std::vector<float> c{0.2f, 1.f, 1.f, 0.3f};
  EXPECT_TRUE(o.trim.is_good_corner(c, 1, 3));    // sharp at both ends
  EXPECT_FALSE(o.trim.is_good_corner(c, 1, 4));   // sharp front, back end 0.3 not straight
  EXPECT_FALSE(o.trim.is_good_corner({1.f, 1.f}, 0, 2));  // straight at both ends
  EXPECT_TRUE(o.trim.is_good_corner({1.f, 0.f}, 0, 1));   // straight front, sharp back
  EXPECT_FALSE(o.trim.is_good_corner({}, 0, 0));
}

TEST(DieHoleOutlineTrim, TopTrimEmptiesALineAgainstAShortReference) {
  const DieHoleOutline o = outliner_for(50);
  // A fifth of the 40 mm is 8 mm, the limit on line length in the cases below: 9000 µm is over it,
  // 3000 µm is not.
  const Path top = shapes::rect(0, 0, 10000, 10000);  // 40 mm round
  // 60 µm is no more than the margin plus 10 µm.
  Path line{{0, 0}, {500, 0}};
  o.trim.trim_top_linestr_by_len(Path{{0, 0}, {59, 0}}, top, line);
  EXPECT_TRUE(line.empty());
  // A line longer than a fifth of the top outline is left alone.
  line = {{0, 0}, {9000, 0}};
  o.trim.trim_top_linestr_by_len(Path{{0, 0}, {59, 0}}, top, line);
  EXPECT_EQ(line.size(), 2u);
  // Otherwise it is cut to the band around the middle of the reference:
  // 2000 µm less 2 × 535, plus the band's square ends.
  line = {{0, 0}, {3000, 0}};
  o.trim.trim_top_linestr_by_len(Path{{500, 0}, {2500, 0}}, top, line);
  ASSERT_GE(line.size(), 2u);
  // 2000 - 1070 leaves 930, and the square ends add 50 on each side, which makes 1030.
  EXPECT_NEAR(Polygon::length(line, false), 1030., 2.);
  // The mean of both ends is the middle of the reference, (500 + 2500) / 2, whichever way the line
  // runs.
  EXPECT_NEAR(double(line.front().X + line.back().X) / 2., 1500., 2.);
}

}  // namespace
}  // namespace zrslicer
