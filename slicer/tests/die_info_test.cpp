/*
 * Checks the SVG drawing that ExportDieInfo makes of dental dies: a fixed frame, the edges of
 * outlines and bores scaled to the canvas, and a red label with the area of each bore. Most tests
 * build layers in memory, run the stage through die_info_of and take the text apart again with
 * pieces, lines_in and labels_in. The numbering of holes across dies is checked by calling
 * merge_volume_info directly. The last test drives the whole engine from an SLC model and looks at
 * the file on disk.
 */
#include "zrslicer/export_die_info.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "die_fixture.h"
#include "engine_folder.h"
#include "engine_run.h"
#include "load_files.h"
#include "svg_fixture.h"
#include "zrslicer/disk_file.h"

namespace zrslicer {
namespace {

// Compared byte for byte with the start of the drawing, so spaces and line ends count. The pixel
// numbers expected further down rest on this 1920 × 1080 canvas.
const char* const k_head =
    "<?xml version=\"1.0\" standalone=\"no\"?>\n"
    "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" \"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\">\n"
    "<svg width=\"1920px\" height=\"1080px\" version=\"1.1\" xmlns=\"http://www.w3.org/2000/svg\">\n";

// The stage gets its output through options.dieInfo. The commit has to come before the read,
// because a DiskFile puts its data at the target path only then.
std::string die_info_of(slice_data_t& data) {
  TestDir dir;
  opt_data_t options;
  options.dieInfo = std::make_shared<DiskFile>(dir.file("die.svg"));
  ExportDieInfo(options).doCraft(data);
  options.dieInfo->commit();
  return read_file(dir.file("die.svg"));
}

struct line_t {
  double x1, y1, x2, y2;
};

// The text between `open` and `close` of every occurrence, in order.
std::vector<std::string> pieces(const std::string& text, const std::string& open, const std::string& close) {
  std::vector<std::string> out;
  for (std::size_t at = text.find(open); at != std::string::npos; at = text.find(open, at)) {
    at += open.size();
    const std::size_t end = text.find(close, at);
    // An opening without its closing text ends the search, and the pieces found so far are
    // returned.
    if (end == std::string::npos) break;
    out.push_back(text.substr(at, end - at));
    // The search goes on at the closing text, not behind it, so an opening that overlaps the
    // closing text is still found. The loop moves forward all the same, since `at` skips each
    // opening.
    at = end;
  }
  return out;
}

// A number with exactly two decimals.
bool two_decimals(const std::string& s) {
  const std::size_t dot = s.find('.');
  // The dot must be third from the end: "3.14" has it at index 1 and 1 + 3 = 4 characters. A
  // second dot is turned down by the digit check below.
  if (dot == std::string::npos || s.size() != dot + 3) return false;
  for (std::size_t i = 0; i < s.size(); ++i)
    if (i != dot && !(std::isdigit(static_cast<unsigned char>(s[i])) || (i == 0 && s[i] == '-'))) return false;
  return true;
}

std::vector<line_t> lines_in(const std::string& text) {
  std::vector<line_t> out;
  for (const std::string& attrs : pieces(text, "<line ", " style=\"stroke:black;stroke-width:1\"/>\n")) {
    // The cut-out text ends right after the last value's quote. The added space lets that value
    // match the closing quote and space like the three before it.
    const std::vector<std::string> v = pieces(attrs + " ", "=\"", "\" ");
    EXPECT_EQ(v.size(), 4u) << attrs;
    // EXPECT_EQ does not leave the loop, so this keeps v[3] from being read when a value is
    // missing.
    if (v.size() != 4) continue;
    for (const std::string& n : v) EXPECT_TRUE(two_decimals(n)) << n;
    out.push_back({std::stod(v[0]), std::stod(v[1]), std::stod(v[2]), std::stod(v[3])});
  }
  return out;
}

// Labels come back as printed, so the tests also pin their two decimals.
std::vector<std::string> labels_in(const std::string& text) {
  return pieces(text, "\" fill=\"red\" font-size=\"20px\">", "</text>\n");
}

TEST(DieInfo, WithoutDiesOnlyTheFrame) {
  const std::string frame = std::string(k_head) + "<g>\n</g>\n</svg>\n";
  slice_data_t none;
  EXPECT_EQ(die_info_of(none), frame);
  // A model that is no die.
  slice_data_t general = die::block(4, die::block_outer(), {{die::bore_ring(-1000, -1000, 1000, 1000)}});
  for (layer_data_t& l : general.layers) l.volumes[0].type = volume_type_t::general;
  EXPECT_EQ(die_info_of(general), frame);
}

TEST(DieInfo, DieIsScaledToFitAndCentred) {
  // 30 × 15 mm with a round bore of π mm², off the origin.
  const Path outer = shapes::rect(5000, 2500, 35000, 17500);
  const Path bore = shapes::reversed(shapes::circle(20000, 10000, 1000., 720));
  slice_data_t data = die::block(5, outer, {{bore}});
  const std::string text = die_info_of(data);
  ASSERT_EQ(text.compare(0, std::strlen(k_head), k_head), 0) << text;
  EXPECT_EQ(text.substr(text.size() - 7), "</svg>\n");
  parse_svg(text);

  const std::vector<line_t> lines = lines_in(text);
  // Four edges of the block, then one for each of the bore's 720 points. The loops below rely on
  // the block's edges coming first.
  ASSERT_EQ(lines.size(), 4u + 720u);
  // 0.064 pixels per µm: 1920 × 960 pixels, centred, +Y up.
  for (std::size_t i = 0; i < 4; ++i) {
    for (double x : {lines[i].x1, lines[i].x2}) EXPECT_TRUE(x == 0. || x == 1920.) << x;
    // The height alone would allow 1080 / 15000 = 0.072 pixels per µm, so the width decides. Of
    // the 1080 rows 960 are used, which leaves 60 free above and below.
    for (double y : {lines[i].y1, lines[i].y2}) EXPECT_TRUE(y == 60. || y == 1020.) << y;
  }
  // Each edge ends where the next begins; the first closes the ring.
  for (std::size_t i = 5; i < lines.size(); ++i) {
    // Exact comparison works because a shared corner is printed with the same two decimals in both
    // edges.
    EXPECT_EQ(lines[i].x1, lines[i - 1].x2);
    EXPECT_EQ(lines[i].y1, lines[i - 1].y2);
  }
  EXPECT_EQ(lines[4].x1, lines.back().x2);
  // The bore's radius is 64 pixels around the picture's centre.
  for (std::size_t i = 4; i < lines.size(); ++i)
    EXPECT_NEAR(std::hypot(lines[i].x1 - 960., lines[i].y1 - 540.), 64., 0.05);

  // The area is in mm²: π · 1² = 3.14. The 720-sided ring is smaller than the true circle by far
  // less than the second decimal shows.
  EXPECT_EQ(labels_in(text), std::vector<std::string>{"3.14"});
  // The bore's centre falls on the canvas centre (960, 540), and the label starts 30 pixels to the
  // left of it.
  EXPECT_NE(text.find("<text x=\"930\" y=\"540\" fill=\"red\" font-size=\"20px\">3.14</text>\n"), std::string::npos)
      << text;
}

TEST(DieInfo, SecondDieIsNumberedOnFromTheFirst) {
  slice_data_t first = die::block(5, shapes::rect(-30000, -5000, -10000, 5000),
                                  {{die::bore_ring(-21000, -1000, -19000, 1000)}});
  const slice_data_t second = die::block(5, shapes::rect(10000, -5000, 30000, 5000),
                                         {{die::bore_ring(12000, -1000, 13000, 1000)},
                                          {die::bore_ring(20000, -2000, 23000, 2000)}});
  for (std::size_t l = 0; l < first.layers.size(); ++l) {
    // A general model between them is left out.
    first.layers[l].volumes.push_back(
        layers::volume(volume_type_t::general, {layers::part({shapes::rect(-1000, -1000, 1000, 1000)})}));
    first.layers[l].volumes.push_back(second.layers[l].volumes[0]);
  }
  const std::string text = die_info_of(first);
  // The first die's bore is 2 × 2 mm, the second die's are 1 × 2 and 3 × 4 mm. The labels follow
  // the order of the volumes, and within a die the order of its holes.
  EXPECT_EQ(labels_in(text), (std::vector<std::string>{"4.00", "2.00", "12.00"}));
  // Two die outlines and three bores of four edges.
  EXPECT_EQ(lines_in(text).size(), 8u + 12u);

  // With holes 0 and 1 in the table, the keys of the merged die move up by 2: 0 becomes 2 and 2
  // becomes 4. The gap in the die's own numbering stays, so there is no key 3.
  ExportDieInfo::hole_table_t table{{0, {}}, {1, {}}};
  Polygons outlines;
  const ExportDieInfo::hole_table_t die{{0, {5.f, {}}}, {2, {7.f, {}}}};
  TestDir dir;
  opt_data_t options;
  options.dieInfo = std::make_shared<DiskFile>(dir.file("x.svg"));
  ExportDieInfo(options).merge_volume_info(outlines, table, {shapes::centred(10)}, die);
  ASSERT_EQ(table.size(), 4u);
  EXPECT_EQ(table.at(2).avg_area, 5.f);
  EXPECT_EQ(table.at(4).avg_area, 7.f);
  EXPECT_EQ(outlines.size(), 1u);
}

TEST(DieInfo, EngineWritesTheDieInfoOrFailsClearly) {
  EngineFolder folder("precision = 0.01\n");
  // A 30 × 15 mm block with a round bore of 1 mm radius, as SLC layers.
  slc_contour_t outer{{-15, -7.5f}, {15, -7.5f}, {15, 7.5f}, {-15, 7.5f}, {-15, -7.5f}};
  slc_contour_t bore;
  // Counting down makes the ring run clockwise, against the outer contour, as a hole does. The 65
  // points include the first one again at the end, which closes the contour as in `outer`.
  for (int i = 64; i >= 0; --i)
    bore.push_back({float(std::cos(2 * M_PI * i / 64)), float(std::sin(2 * M_PI * i / 64))});
  LeBytes{slc_file(0, 0.1f, std::vector<slc_layer_t>(20, slc_layer_t{outer, bore}))}.save(folder.dir.file("die.slc"));
  // An earlier drawing at the target shows that the failing run leaves it alone and that the good
  // run replaces it.
  folder.dir.write("die.svg", "earlier");

  const std::vector<std::string> model{"-M", "file:die.slc*format:slc*type:dental-die"};
  std::vector<std::string> args = model;
  args.insert(args.end(), {"--die-info", "missing/die.svg"});
  engine_result_t r = run_engine(folder.dir.path(), args);
  EXPECT_EQ(r.status, 255);
  EXPECT_NE(r.out.find("fail to open file missing/die.svg\n"), std::string::npos) << r.out;
  EXPECT_EQ(read_file(folder.dir.file("die.svg")), "earlier");

  args = model;
  args.insert(args.end(), {"--die-info", "die.svg"});
  r = run_engine(folder.dir.path(), args);
  ASSERT_EQ(r.status, 0) << r.out;
  const std::string text = read_file(folder.dir.file("die.svg"));
  parse_svg(text);
  const std::vector<std::string> labels = labels_in(text);
  ASSERT_EQ(labels.size(), 1u) << text;
  // The 64-sided ring encloses 32 · sin(2π / 64) ≈ 3.137 mm², so the tolerance of 0.02 covers the
  // corners cut off the circle and some rounding.
  EXPECT_NEAR(std::stod(labels[0]), 3.14, 0.02);
  // Written beside the target and renamed over it: nothing is left behind.
  EXPECT_EQ(folder.dir.listing().find(".part"), std::string::npos) << folder.dir.listing();
}

}  // namespace
}  // namespace zrslicer
