// The engine run from a dental-die model to its SVG layers, with and
// without the die-hole table.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine_folder.h"
#include "engine_run.h"
#include "load_files.h"
#include "svg_fixture.h"

namespace zrslicer {
namespace {

// Width (mm) of the narrowest ring of every layer: the bore.
std::vector<double> bore_widths(const EngineFolder& folder, const std::vector<std::string>& extra) {
  std::vector<std::string> args{"-M", "file:die.slc*format:slc*type:dental-die", "--svg", "out.svg"};
  args.insert(args.end(), extra.begin(), extra.end());
  const engine_result_t r = run_engine(folder.dir.path(), args);
  EXPECT_EQ(r.status, 0) << r.out;
  const QDomDocument doc = parse_svg(read_file(folder.dir.file("out.svg")));
  std::vector<QDomElement> layers = children(doc.documentElement(), "g");
  // The first group is not counted as a layer. The check is needed because erasing from an empty
  // vector is undefined.
  if (!layers.empty()) layers.erase(layers.begin());
  std::vector<double> widths;
  for (const QDomElement& g : layers) {
    // A layer without any ring keeps this value and so fails the comparison with the expected
    // width.
    double narrowest = 1e9;
    for (const QDomElement& path : children(g, "path")) {
      std::vector<svg_ring_t> rings;
      EXPECT_TRUE(parse_path(path.attribute("d").toStdString(), rings));
      for (const svg_ring_t& ring : rings) {
        double lo = 1e9, hi = -1e9;
        // Only the extent in x counts: the outer ring spans 20 mm and the bore about 2 mm, so the
        // minimum picks the bore.
        for (const auto& p : ring) {
          lo = std::min(lo, p.first);
          hi = std::max(hi, p.first);
        }
        narrowest = std::min(narrowest, hi - lo);
      }
    }
    widths.push_back(narrowest);
  }
  return widths;
}

TEST(DieHoleEngine, TableGrowsTheBoreOfADentalDie) {
  // The raft is on by default and has to be switched off here.
  EngineFolder folder("precision = 0.01\n[raft]\nenable = false\n");
  // Contours repeat their first point at the end; the outer one runs counter-clockwise and the
  // bore clockwise.
  const slc_contour_t outer{{-10, -5}, {10, -5}, {10, 5}, {-10, 5}, {-10, -5}};
  const slc_contour_t bore{{-1, -1}, {-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
  LeBytes{slc_file(0, 0.1f, std::vector<slc_layer_t>(10, slc_layer_t{outer, bore}))}.save(folder.dir.file("die.slc"));

  const std::vector<double> plain = bore_widths(folder, {});
  // With no layers the loop below would check nothing and pass.
  ASSERT_FALSE(plain.empty());
  for (double w : plain) EXPECT_NEAR(w, 2.0, 0.002);
  // The table is flat, so the 4 mm² bore gets 0.05 mm whatever its size. Each wall moves by that
  // much: 2 + 2 × 0.05 = 2.1, and 1.9 with the negative sign.
  for (double w : bore_widths(folder, {"--die-hole-params", "1,0.05;100,0.05"})) EXPECT_NEAR(w, 2.1, 0.002);
  for (double w : bore_widths(folder, {"--die-hole-params", "1,-0.05;100,-0.05"})) EXPECT_NEAR(w, 1.9, 0.002);
  // One pair is no table.
  EXPECT_EQ(bore_widths(folder, {"--die-hole-params", "1,0.05"}), plain);
}

}  // namespace
}  // namespace zrslicer
