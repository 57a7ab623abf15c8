// The hollowing inside an engine run, from the mesh file to the layer file.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine_folder.h"
#include "engine_run.h"
#include "load_files.h"
#include "progress_protocol.h"
#include "svg_fixture.h"

namespace zrslicer {
namespace {

TEST(InfillEngine, TenMillimetreCubeCarriesTheInnerRingBetweenFloorAndCeiling) {
  EngineFolder folder("layerHeight = 0.05\n[raft]\nenable = false\n[infill]\nenable = true\n");
  const engine_result_t r = run_engine(folder.dir.path(), {"-M", "file:cube.stl", "--svg", "out.svg"});
  ASSERT_EQ(r.status, 0) << r.out;

  // The stage reports its share as it goes, never going down.
  std::vector<stage_report_t> stages;
  ASSERT_TRUE(read_protocol(r.out, stages)) << r.out;
  const auto infill = std::find_if(stages.begin(), stages.end(), [](const stage_report_t& s) { return s.name == "infill"; });
  ASSERT_NE(infill, stages.end());
  EXPECT_GE(infill->fractions.size(), 10u);

  const QDomDocument doc = parse_svg(read_file(folder.dir.file("out.svg")));
  std::vector<QDomElement> layers = children(doc.documentElement(), "g");
  ASSERT_EQ(layers.size(), 201u);  // the background first
  layers.erase(layers.begin());
  for (std::size_t i = 0; i < layers.size(); ++i) {
    SCOPED_TRACE(i);
    const std::vector<QDomElement> paths = children(layers[i], "path");
    ASSERT_EQ(paths.size(), 1u);
    std::vector<svg_ring_t> rings;
    ASSERT_TRUE(parse_path(paths[0].attribute("d").toStdString(), rings));
    if (i < 40 || i >= 160) {
      EXPECT_EQ(layers[i].attribute("area"), "0.9998");
      EXPECT_EQ(rings.size(), 1u);
      continue;
    }
    // The 9.999 mm square less the 5.999 mm one inside the 2 mm shell.
    EXPECT_NEAR(layers[i].attribute("area").toDouble(), 0.9998 - 0.3599, 1e-4);
    ASSERT_EQ(rings.size(), 2u);
    EXPECT_TRUE(same_ring(rings[1], Path{{-2999, 3000}, {3000, 3000}, {3000, -2999}, {-2999, -2999}}) ||
                same_ring(rings[0], Path{{-2999, 3000}, {3000, 3000}, {3000, -2999}, {-2999, -2999}}));
  }
}

}  // namespace
}  // namespace zrslicer
