/*
 * Runs the engine on files written into a folder and judges it from outside, by exit status,
 * printed text and files on disk. A failing run must end with status 255 and the reader's own
 * message as its last line; the table-driven test also checks which stage failed and that an
 * earlier output survives. Another run mixes the model kinds, so that the three readers work
 * within one job.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_folder.h"
#include "engine_run.h"
#include "load_files.h"
#include "profile_fixture.h"

namespace {

const std::vector<triangle_t> k_cube = box_triangles({-5, -5, 0}, {5, 5, 10});

// The engine prints stage lines before it fails, so messages are compared with the end of the
// output alone. Empty output gives "", because back() needs an element.
std::string last_line(const std::string& out) {
  const std::vector<std::string> lines = lines_of(out);
  return lines.empty() ? "" : lines.back();
}

}  // namespace

TEST(LoadEngine, UnreadableModelsEndTheRunWithTheReadersMessage) {
  std::string cut = stl_binary(k_cube);
  cut.resize(cut.size() - 10);
  // The section is built with 0 and 9 while the cube reaches z = 10; the last case needs the
  // profile to fall short of the cube.
  const std::string tallProfile = profile_json({profile_section("dlp", 0, 9)});
  const std::vector<std::string> wtz = {"--wtz", "out.wtz", "--ref", "p.json", "--small-thumb",
                                        "small.png", "--normal-thumb", "normal.png"};
  const struct {
    const char* what;
    std::string file;   // written as model.bin
    std::string model;  // model items after file:model.bin
    std::string config;
    std::vector<std::string> extra;
    const char* message;
    const char* stage;  // the stage that fails
  } cases[] = {
      {"cut-short binary STL", cut, "", "", {}, "read stl failed!", "load"},
      {"binary STL of zeros", std::string(84 + 50 * 1000, '\0'), "", "", {},
       "read stl failed! no surface: none of its triangles has an area", "load"},
      {"binary STL without a triangle", std::string(84, '\0'), "", "", {}, "read stl failed! no triangle", "load"},
      {"zrm with another magic", "#Brantwicke200" + std::string(10, '\0'), "*format:zrm", "", {},
       "invalid zrm file header!", "load"},
      {"SLC whose type runs into the carriage return",
       slc_file_with_header("-SLCVER 2.0 -UNIT MM -TYPE PART\r\n\x1a", 0, 0.1f, {}),
       "*format:slc", "", {}, "invalid slc TYPE!", "load"},
      {"SLC in feet", slc_file_with_header("-UNIT FEET -TYPE PART \r\n\x1a", 0, 0.1f, {}),
       "*format:slc", "", {}, "invalid slc UNIT!", "load"},
      {"profile layers without a wtz output", stl_binary(k_cube), "", "printMode = ref\n",
       {"--ref", "p.json"}, "not specify ref file.", "preSlice"},
      {"model taller than the profile covers", stl_binary(k_cube), "", "printMode = ref\n", wtz,
       "invalid ref layer config.", "preSlice"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EngineFolder folder(c.config);
    folder.dir.write("model.bin", c.file);
    folder.dir.write("p.json", tallProfile);
    // Old content where the run would write, so that a failing run which touches its output too
    // early shows up below.
    const std::string out = folder.dir.write("out.svg", "earlier slice");
    std::vector<std::string> args = {"-M", "file:model.bin" + c.model, "--svg", "out.svg"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const engine_result_t r = run_engine(folder.dir.path(), args);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(last_line(r.out), c.message) << r.out;
    // A start line without its finish line pins the failure to this stage: a profile case must
    // reach preSlice and stop there.
    EXPECT_NE(r.out.find(std::string(c.stage) + " start!"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find(std::string(c.stage) + " finished!"), std::string::npos) << r.out;
    EXPECT_EQ(read_file(out), "earlier slice");
  }
}

TEST(LoadEngine, MixedModelKindsLoadAndSlice) {
  EngineFolder folder;
  // 16 bytes of magic and padding, then three vertices and three indices: one triangle whose last
  // corner lies at z = 0.5.
  folder.dir.write("part.zrm", "#Brantwicke100" + std::string(2, '\0') +
                                   LeBytes().u32(3).u32(3).f32(0).f32(0).f32(0).f32(1).f32(0)
                                       .f32(0).f32(0).f32(1).f32(0.5f).u32(0).u32(1).u32(2).bytes);
  folder.dir.write("part.stl", stl_ascii(k_cube));
  // cube.stl and col.slc are not written here, so they have to come with EngineFolder. The STL
  // entries carry no format item; the other two name theirs.
  const engine_result_t r =
      run_engine(folder.dir.path(), {"-M", "file:cube.stl", "-M", "file:col.slc*format:slc", "-M",
                                     "file:part.zrm*format:zrm", "-M", "file:part.stl", "--svg",
                                     "out.svg"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("export finished!"), std::string::npos) << r.out;
}

TEST(LoadEngine, MissingModelFileNamesThePath) {
  EngineFolder folder;
  // The first model is the one the mixed run also uses, so the message must name the second path,
  // as given on the command line.
  const engine_result_t r =
      run_engine(folder.dir.path(), {"-M", "file:cube.stl", "-M", "file:gone.stl", "--svg", "o.svg"});
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(last_line(r.out), "fail to open file gone.stl") << r.out;
}
