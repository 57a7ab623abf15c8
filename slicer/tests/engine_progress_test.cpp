/*
 * Checks the progress that the engine reports while it runs, and that refused runs leave earlier
 * output alone. Every stage has a weight that depends on the configuration, the models and the
 * output, and the fraction reported at its end is the sum of the weights so far divided by the
 * total. The tests run the engine in an EngineFolder, read its output with read_protocol and
 * compare stage names and fractions through expect_weights. Runs that are turned down must print
 * their message alone, without any progress before it.
 */
#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "engine_folder.h"
#include "engine_run.h"
#include "model_fixtures.h"
#include "profile_fixture.h"
#include "progress_protocol.h"
#include "test_dir.h"

namespace {

// In the order of the reports. Stages with nothing to do are reported too, with weight 0, so the
// list is the same for all slicing runs here.
const std::vector<std::string> k_slicingStages = {
    "load",   "preSlice",         "slice",    "sliceSlc", "dieHole", "space",
    "infill", "bottomHoleInfill", "makeHole", "raft",     "export"};

// Weights are relative and need not add up to any fixed total; expect_weights divides by their
// sum.
struct WeightCase {
  const char* what;
  const char* config;
  std::vector<std::string> args;
  std::vector<float> weights;  // in the order of k_slicingStages
};

void expect_weights(const std::vector<stage_report_t>& stages,
                    const std::vector<std::string>& names, const std::vector<float>& weights) {
  // Guards the indexing of names and weights below. It leaves this function but not the calling
  // test, which goes on with its next case.
  ASSERT_EQ(stages.size(), names.size());
  const float total = std::accumulate(weights.begin(), weights.end(), 0.f);
  float done = 0.f;
  for (size_t i = 0; i < stages.size(); ++i) {
    SCOPED_TRACE(names[i]);
    EXPECT_EQ(stages[i].name, names[i]);
    // For one plain STL the total is 10 + 1 + 125 + 1 + 25 = 162: load ends at 10 / 162 ≈ 0.06 and
    // slice at 136 / 162 ≈ 0.84. A stage of weight 0 repeats the fraction before it.
    done += weights[i];
    EXPECT_NEAR(stages[i].fractions.back(), done / total, 1e-5);
  }
  // Compared exactly, so the last report may not stop at a rounded value just below 1.
  EXPECT_EQ(stages.back().fractions.back(), 1.f);
}

}  // namespace

TEST(EngineProgress, StageWeightsFollowTheConfigurationAndModels) {
  const std::string stl = "file:cube.stl";
  const std::vector<std::string> svg = {"--svg", "out.svg"};
  // Puts a -M before each model and the output options at the end.
  auto args = [&](std::vector<std::string> models, std::vector<std::string> out) {
    std::vector<std::string> a;
    for (auto& m : models) {
      a.push_back("-M");
      a.push_back(m);
    }
    a.insert(a.end(), out.begin(), out.end());
    return a;
  };
  // Most cases change one thing against the first, and several are its counterpart, where a
  // setting is on but has no effect: offsets enabled without a value, spacing without a
  // post-support, infill at full density, a label with names off. Weights can also add up within a
  // stage: a label brings the raft from 1 to 51, and a projected raft with bevel adds another 25
  // for 76. Dimension offsets raise slice from 125 to 150 and sliceSlc from 5 to 30, and wts
  // output triples the export.
  const WeightCase cases[] = {
      {"one general STL to SVG, default configuration",
       "",
       args({stl}, svg),
       {10, 1, 125, 0, 0, 0, 0, 0, 0, 1, 25}},
      {"only SLC models",
       "",
       args({"file:col.slc*format:slc"}, svg),
       {10, 1, 0, 5, 0, 0, 0, 0, 0, 1, 25}},
      {"dimension offsets with mesh and SLC",
       "[dimension]\nenable = true\ninnerOfs = 0.1\n",
       args({stl, "file:col.slc*format:slc"}, svg),
       {10, 1, 150, 30, 0, 0, 0, 0, 0, 1, 25}},
      {"dimension enabled without offsets",
       "[dimension]\nenable = true\n",
       args({stl}, svg),
       {10, 1, 125, 0, 0, 0, 0, 0, 0, 1, 25}},
      {"dental die",
       "",
       args({"file:cube.stl*type:dental-die"}, svg),
       {10, 1, 125, 0, 250, 0, 0, 0, 0, 1, 25}},
      {"support spacing with a post-support",
       "[supportSpace]\nspace = 0.2\n",
       args({stl, "file:post.stl*type:post-support"}, svg),
       {10, 1, 125, 0, 0, 150, 0, 0, 0, 1, 25}},
      {"support spacing without a post-support",
       "[supportSpace]\nspace = 0.2\n",
       args({stl, "file:post.stl*type:post-support-tip"}, svg),
       {10, 1, 125, 0, 0, 0, 0, 0, 0, 1, 25}},
      {"infill, two layers per infill step",
       "layerHeight = 0.05\n[infill]\nenable = true\n",
       args({stl}, svg),
       {10, 1, 125, 0, 0, 0, 350, 0, 0, 1, 25}},
      {"infill of full density",
       "[infill]\nenable = true\ndensity = 1\n",
       args({stl}, svg),
       {10, 1, 125, 0, 0, 0, 0, 0, 0, 1, 25}},
      {"bottom-hole infill",
       "[bottomHoleInfill]\nenable = true\n",
       args({stl}, svg),
       {10, 1, 125, 0, 0, 0, 0, 25, 0, 1, 25}},
      {"two make-hole models",
       "",
       args({stl, "file:post.stl*type:make-hole", "file:post.stl*type:make-hole"}, svg),
       {10, 1, 125, 0, 0, 0, 0, 0, 35, 1, 25}},
      {"projected raft, bevel and label",
       "[raft]\nsquareOutline = false\nbevelEdge = true\n",
       args({stl + "*name:label.name"}, svg),
       {10, 1, 125, 0, 0, 0, 0, 0, 0, 76, 25}},
      {"square raft with label",
       "",
       args({stl + "*name:label.name"}, svg),
       {10, 1, 125, 0, 0, 0, 0, 0, 0, 51, 25}},
      {"label while names are off",
       "[raftName]\nenable = false\n",
       args({stl + "*name:label.name"}, svg),
       {10, 1, 125, 0, 0, 0, 0, 0, 0, 1, 25}},
      {"wts output",
       "",
       args({stl},
            {"--wts", "out.wts", "--small-thumb", "small.png", "--normal-thumb", "normal.png"}),
       {10, 1, 125, 0, 0, 0, 0, 0, 0, 1, 75}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The case's settings become the default.cfg of a fresh folder, which the engine finds without
    // a -C option.
    EngineFolder folder(c.config);
    const engine_result_t r = run_engine(folder.dir.path(), c.args);
    EXPECT_EQ(r.status, 0) << r.out;
    std::vector<stage_report_t> stages;
    // Without readable stages there is nothing to compare, so this ends the whole test and not
    // just the case.
    ASSERT_TRUE(read_protocol(r.out, stages)) << r.out;
    expect_weights(stages, k_slicingStages, c.weights);
  }
}

TEST(EngineProgress, DieInfoRunSlicesAndWritesOnlyTheDieInfo) {
  EngineFolder folder("");
  const engine_result_t r = run_engine(
      folder.dir.path(), {"-M", "file:cube.stl*type:dental-die", "--die-info", "die.svg"});
  EXPECT_EQ(r.status, 0) << r.out;
  std::vector<stage_report_t> stages;
  ASSERT_TRUE(read_protocol(r.out, stages)) << r.out;
  // The list stops at the drawing: no dieHole, raft or export, even though the model is a die. The
  // total is 286, so slice ends at 136 / 286 ≈ 0.48.
  expect_weights(stages, {"load", "preSlice", "slice", "sliceSlc", "exportDieInfo"},
                 {10, 1, 125, 0, 150});
}

TEST(EngineProgress, WtzNeedsTheProfilePrintMode) {
  // One section covering layers 0 to 999. Both runs below share it and the arguments, so the
  // printMode setting alone decides the outcome.
  const std::string profile = profile_json({profile_section("dlp", 0, 999)});
  const std::vector<std::string> args = {
      "-M",     "file:cube.stl", "--wtz",     "out.wtz",        "--ref",
      "p.json", "--small-thumb", "small.png", "--normal-thumb", "normal.png"};
  {
    EngineFolder folder("");
    folder.dir.write("p.json", profile);
    const engine_result_t r = run_engine(folder.dir.path(), args);
    EXPECT_EQ(r.status, 255);
    // Refused before any model is read.
    EXPECT_EQ(r.out, "invalid wtz print mode.\n");
  }
  {
    EngineFolder folder("printMode = ref\n");
    folder.dir.write("p.json", profile);
    const engine_result_t r = run_engine(folder.dir.path(), args);
    EXPECT_EQ(r.status, 0) << r.out;
    std::vector<stage_report_t> stages;
    EXPECT_TRUE(read_protocol(r.out, stages)) << r.out;
    // Here just the number of stages is compared; the weights of a wtz run are not pinned.
    EXPECT_EQ(stages.size(), k_slicingStages.size());
  }
}

TEST(EngineProgress, FailedRunsKeepTheEarlierOutput) {
  // Each profile breaks one rule: a known section kind, sections that follow on without a gap, and
  // a layer height that is not zero. In the second, layers 10 and 11 belong to no section, since
  // one ends at 9 and the next begins at 12.
  const struct {
    const char* what;
    std::string profile;
    const char* out;
  } cases[] = {
      {"unknown section kind", profile_json({profile_section("sla", 0, 9)}),
       "undefined print mode.\n"},
      {"sections with a gap",
       profile_json({profile_section("dlp", 0, 9), profile_section("clip", 12, 20)}),
       "invalid ref section layer index.\n"},
      {"layer height of zero", profile_json({profile_section("dlp", 0, 9, 0)}),
       "invalid ref section layer height.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EngineFolder folder;
    folder.dir.write("p.json", c.profile);
    const std::string out = folder.dir.write("out.svg", "earlier slice");
    // Taken once all inputs are in place, so any file the run adds or leaves behind changes the
    // listing.
    const std::string before = folder.dir.listing();
    const engine_result_t r = run_engine(
        folder.dir.path(), {"-M", "file:cube.stl", "--svg", "out.svg", "--ref", "p.json"});
    // The exact match also shows that no stage was reported first. The profile is checked even
    // though the output is an SVG and the configuration sets no printMode.
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(read_file(out), "earlier slice");
    EXPECT_EQ(folder.dir.listing(), before);
  }
}
