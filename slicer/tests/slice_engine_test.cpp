// One run of the engine itself: the slice stage's progress lines and its
// warnings as the main program reads them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_run.h"
#include "load_files.h"
#include "model_fixtures.h"
#include "progress_protocol.h"
#include "slice_fixtures.h"
#include "test_dir.h"

TEST(SliceEngine, SliceStageReportsGrowingProgressAndWarnsInsideTheStage) {
  TestDir dir;
  dir.write("c.cfg", "layerHeight = 0.05\n[raft]\nenable = false\n");
  write_cube_stl(dir.file("cube.stl"), 10.f);
  LeBytes{stl_binary(box_triangles({10, 10, -1}, {12, 12, 1}))}.save(dir.file("low.stl"));
  const engine_result_t r =
      run_engine(dir.path(), {"-C", "c.cfg", "-M", "file:cube.stl", "-M", "file:low.stl", "--svg", "out.svg"});
  ASSERT_EQ(r.status, 0) << r.out;

  // The loaders move -1 mm to -999 µm. The warning sits between the slice stage's start and finish lines.
  const std::vector<std::string> lines = lines_of(r.out);
  std::string withoutWarnings;
  size_t sliceStart = lines.size(), warning = lines.size(), sliceEnd = lines.size();
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] == "slice start!") sliceStart = i;
    if (lines[i].rfind("slice finished! ", 0) == 0) sliceEnd = i;
    if (lines[i].rfind("warning: ", 0) == 0) {
      EXPECT_EQ(lines[i], "warning: mesh model 2 (low.stl) reaches 0.999 mm below the platform (z = 0); "
                          "that part is left out.");
      warning = i;
      continue;
    }
    withoutWarnings += lines[i] + "\n";
  }
  EXPECT_LT(sliceStart, warning);
  EXPECT_LT(warning, sliceEnd);
  ASSERT_LT(sliceEnd, lines.size());

  std::vector<stage_report_t> stages;
  ASSERT_TRUE(read_protocol(withoutWarnings, stages)) << r.out;
  ASSERT_GE(stages.size(), 3u);
  const stage_report_t& slice = stages[2];
  EXPECT_EQ(slice.name, "slice");
  // Many steps, each of at least 0.005.
  EXPECT_GT(slice.fractions.size(), 5u);
  for (size_t k = 1; k + 1 < slice.fractions.size(); ++k)
    EXPECT_GE(slice.fractions[k] - slice.fractions[k - 1], 0.005f - 1e-6f) << k;
}
