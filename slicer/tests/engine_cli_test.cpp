/*
 * Runs the engine as a command-line program and checks how it reads its options, given directly or
 * through an options file. Refused command lines must print exactly one line and end with status
 * 255; accepted ones must run through to the export stage, which `ran` reads from the progress
 * output. Nearly all runs start in an EngineFolder, which supplies the configuration, models and
 * thumbnails that the relative names in the arguments refer to.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine_folder.h"
#include "engine_run.h"
#include "progress_protocol.h"

namespace {

// One command line with its exact outcome; `what` names the case in a failure message.
struct CliCase {
  const char* what;
  std::vector<std::string> args;
  const char* out;  // the whole standard output
  int status;
};

// A run that went through every stage.
testing::AssertionResult ran(const engine_result_t& r) {
  // Checked first, so that a refused run shows its own message and not a complaint about the
  // progress format.
  if (r.status != 0) return testing::AssertionFailure() << "status " << r.status << ": " << r.out;
  std::vector<stage_report_t> stages;
  auto ok = read_protocol(r.out, stages);
  if (!ok) return ok;
  // Output can be well formed and still stop early, so the last stage reported must be the export.
  if (stages.empty() || stages.back().name != "export")
    return testing::AssertionFailure() << "did not reach export: " << r.out;
  return testing::AssertionSuccess();
}

}  // namespace

TEST(EngineCli, ChecksFailWithOneLineAndStatus255) {
  // Some cases also fix which check wins: a version request ends the run with status 0 even if no
  // output is given, and a missing model is reported before a missing output. A single argument is
  // taken as the path of an options file. In model values '*' separates the items, so a trailing
  // one leaves an empty item, and the message ends after its colon. Holes are separated by ';' and
  // their numbers by ',', so "1,2;3,4,5;" fails on its first hole.
  const CliCase cases[] = {
      {"no arguments", {}, "not specify any stl models.\n", 255},
      {"short version", {"-V"}, "zrslicer vesion: 1.5.4\n", 0},
      {"long version", {"--version"}, "zrslicer vesion: 1.5.4\n", 0},
      {"version among other options", {"-M", "file:cube.stl", "-V"}, "zrslicer vesion: 1.5.4\n", 0},
      {"single argument that is no file", {"nothere.txt"}, "can't open file nothere.txt\n", 255},
      {"single argument that is a folder", {"."}, "can't open file .\n", 255},
      {"no model", {"--svg", "out.svg"}, "not specify any stl models.\n", 255},
      {"no output", {"-M", "file:cube.stl"}, "not specify any output.\n", 255},
      {"wts without thumbnails",
       {"-M", "file:cube.stl", "--wts", "o.wts"},
       "not specify thumbnail file.\n",
       255},
      {"wts with one thumbnail",
       {"-M", "file:cube.stl", "--wts", "o.wts", "--small-thumb", "small.png"},
       "not specify thumbnail file.\n",
       255},
      {"wtz without profile",
       {"-M", "file:cube.stl", "--wtz", "o.wtz", "--small-thumb", "small.png", "--normal-thumb",
        "normal.png"},
       "not specify ref file.\n",
       255},
      {"unknown part type",
       {"-M", "file:cube.stl*type:bogus", "--svg", "o.svg"},
       "unrecognised part type: bogus\n",
       255},
      {"part types are case-sensitive",
       {"-M", "file:cube.stl*type:General", "--svg", "o.svg"},
       "unrecognised part type: General\n",
       255},
      {"unknown format",
       {"-M", "file:cube.obj*format:obj", "--svg", "o.svg"},
       "unrecognised part format type: obj\n",
       255},
      {"model value ending in '*'",
       {"-M", "file:cube.stl*", "--svg", "o.svg"},
       "unrecognised model option: \n",
       255},
      {"unknown model item",
       {"-M", "file:cube.stl*colour:red", "--svg", "o.svg"},
       "unrecognised model option: colour:red\n",
       255},
      {"model without a file",
       {"-M", "type:general*format:stl", "--svg", "o.svg"},
       "not specify model file: type:general*format:stl\n",
       255},
      {"hole of two numbers",
       {"-M", "file:cube.stl", "--svg", "o.svg", "--plat-holes", "1,2;3,4,5;"},
       "unrecognised platform hole option: 1,2;3,4,5;\n",
       255},
      {"empty platform holes",
       {"-M", "file:cube.stl", "--svg", "o.svg", "--plat-holes", ""},
       "unrecognised platform hole option: \n",
       255},
      {"die-hole entry of one number",
       {"-M", "file:cube.stl", "--svg", "o.svg", "--die-hole-params", "1;2,3"},
       "unrecognised die hole param option: 1;2,3\n",
       255},
      {"a model that cannot be checked before the configuration",
       {"-M", "file:cube.stl", "--svg", "o.svg", "-C", "other.cfg"},
       "fail to open file other.cfg\n",
       255},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new folder for each case, so no file from one run can influence the next.
    EngineFolder folder;
    const engine_result_t r = run_engine(folder.dir.path(), c.args);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.status, c.status);
  }
}

TEST(EngineCli, OptionLibraryErrorsEndTheRun) {
  // The wording belongs to the option library, so just the status and the single line are checked.
  // "--s" is ambiguous because --svg and --small-thumb both begin with it.
  const std::vector<std::vector<std::string>> cases = {
      {"-M", "file:cube.stl", "--svg", "a.svg", "--svg", "b.svg"},   // repeated
      {"-M", "file:cube.stl", "--svg", "a.svg", "--colour", "red"},  // unknown
      {"-M", "file:cube.stl", "--svg"},                              // missing value
      {"-M", "file:cube.stl", "--s", "a.svg"},                       // ambiguous prefix
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(args.back());
    EngineFolder folder;
    const engine_result_t r = run_engine(folder.dir.path(), args);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(lines_of(r.out).size(), 1u) << r.out;
  }
}

TEST(EngineCli, OptionSpellingsThatRun) {
  // Short options may have their value attached, long ones may use '=' or a prefix that is unique,
  // such as "--sv". Unlike --svg, -M may be repeated, one for each model. Empty entries between
  // the ';' of a hole list are accepted, although a wholly empty list is not, and one run may
  // write two outputs.
  const std::vector<std::vector<std::string>> cases = {
      {"-M", "file:cube.stl", "--svg", "out.svg"},
      {"-Mfile:cube.stl", "--svg=out.svg"},
      {"--model=file:cube.stl*type:general*format:stl", "--sv", "out.svg"},
      {"-M", "file:cube.stl", "-M", "file:col.slc*format:slc", "--svg", "out.svg", "--plat-holes",
       "10,20,2;;-10,-20,2;", "--die-hole-params", "1,0.1;5,0.2", "--material-name", "Model Resin"},
      {"-C", "./default.cfg", "-M", "file:cube.stl", "--svg", "out.svg", "--wts", "out.wts",
       "--small-thumb", "small.png", "--normal-thumb", "normal.png"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(args[0] + " " + args[1]);
    EngineFolder folder;
    EXPECT_TRUE(ran(run_engine(folder.dir.path(), args)));
  }
}

TEST(EngineCli, MissingConfigurationCreatesNoOutput) {
  // A bare TestDir, because EngineFolder would write the default.cfg that has to be absent here.
  TestDir dir;
  write_cube_stl(dir.file("cube.stl"), 10.f);
  const engine_result_t r = run_engine(dir.path(), {"-M", "file:cube.stl", "--svg", "out.svg"});
  EXPECT_EQ(r.out, "fail to open file ./default.cfg\n");
  EXPECT_EQ(r.status, 255);
  // The listing shows that neither the output nor a temporary file was started before the
  // configuration failed to open.
  EXPECT_EQ(dir.listing(), "cube.stl\n");
}

TEST(EngineCli, OptionsFileHoldsTheWholeCommandLine) {
  EngineFolder folder;
  // A quoted stretch inside a token keeps its spaces; the die type after it
  // shows that the token stayed whole (it raises the dieHole weight).
  write_cube_stl(folder.dir.file("my cube.stl"), 10.f);
  // Newlines, blank lines, a tab and runs of spaces all separate tokens. The quotes cover just
  // part of a token, which has to come out as file:my cube.stl*type:dental-die.
  const std::string body =
      "-M\n\"file:my cube.stl\"*type:dental-die\t--svg   out.svg\n\n--plat-holes 1,2,3\n";

  // The first token stands for the program path, as in argv[0], and is not read as an option.
  const std::string lf = folder.dir.write("args-lf.txt", "/usr/bin/zrslicer-dlp\n" + body);
  std::string crlfBody;
  for (char ch : "/usr/bin/zrslicer-dlp\n" + body) {
    // Puts a carriage return before each newline, including the one after the program path.
    if (ch == '\n') crlfBody += '\r';
    crlfBody += ch;
  }
  const std::string crlf = folder.dir.write("args-crlf.txt", crlfBody);

  const engine_result_t a = run_engine(folder.dir.path(), {lf});
  const engine_result_t b = run_engine(folder.dir.path(), {crlf});
  EXPECT_TRUE(ran(a));
  EXPECT_TRUE(ran(b));
  // CRLF line ends give the same options as LF ones.
  EXPECT_EQ(without_times(a.out), without_times(b.out));
  std::vector<stage_report_t> stages;
  ASSERT_TRUE(read_protocol(a.out, stages));
  // load 10 + preSlice 1 + slice 125 + dieHole 250 of 412.
  EXPECT_NEAR(stages[4].fractions.back(), 386.f / 412.f, 1e-5);
}

TEST(EngineCli, OptionsFileSpecialCases) {
  EngineFolder folder;
  // An empty file and one with just the program path both count as no options. The last content
  // has no newline at its end, so the final token must be accepted without one.
  const struct {
    const char* what;
    const char* content;
    const char* out;
    int status;
  } cases[] = {
      {"version inside the file", "zrslicer-dlp --version\n", "zrslicer vesion: 1.5.4\n", 0},
      {"only the program path", "zrslicer-dlp\n", "not specify any stl models.\n", 255},
      {"empty file", "", "not specify any stl models.\n", 255},
      {"a check inside the file", "zrslicer-dlp -M file:cube.stl*type:x --svg o.svg",
       "unrecognised part type: x\n", 255},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Overwrites the same file for each case; the folder can be shared because none of these runs
    // gets as far as writing output.
    const std::string path = folder.dir.write("args.txt", c.content);
    const engine_result_t r = run_engine(folder.dir.path(), {path});
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.status, c.status);
  }
  // The main program's form: program path, one model, an SVG output.
  const std::string path =
      folder.dir.write("args.txt", "/opt/zrslicer-dlp -M file:cube.stl --svg out.svg\n");
  EXPECT_TRUE(ran(run_engine(folder.dir.path(), {path})));
}

// No options file comes near 1 MB: a larger one is refused unread, even one
// of gigabytes of zeros; one of exactly 1 MB still runs.
TEST(EngineCli, OptionsFileBeyondOneMegabyteIsRefused) {
  EngineFolder folder;
  const std::string line = "/opt/zrslicer-dlp -M file:cube.stl --svg out.svg";
  // Spaces separate tokens, so the padding brings the file to exactly 1048576 bytes without
  // changing the options.
  const std::string full = folder.dir.write("full.txt", line + std::string((1u << 20) - line.size(), ' '));
  EXPECT_TRUE(ran(run_engine(folder.dir.path(), {full})));
  const std::string over = folder.dir.write("over.txt", line + std::string((1u << 20) - line.size() + 1, ' '));
  const std::string zeros = folder.dir.write("zeros.txt", "");
  // Extends the empty file to 6 GB of zeros. Where the file system supports sparse files this
  // takes hardly any disk space or time.
  std::filesystem::resize_file(zeros, 6ull << 30);
  for (const std::string& path : {over, zeros}) {
    SCOPED_TRACE(path);
    const engine_result_t r = run_engine(folder.dir.path(), {path});
    EXPECT_EQ(r.out, "options file larger than 1 MB: " + path + "\n");
    EXPECT_EQ(r.status, 255);
  }
  // Every engine run of this test held only a few megabytes.
  rusage children{};
  ASSERT_EQ(getrusage(RUSAGE_CHILDREN, &children), 0);
  // Linux gives ru_maxrss in kilobytes, so the bound is 256 MB. The value is the peak of the
  // largest child waited for so far, so engine runs of earlier tests in this process count as
  // well.
  EXPECT_LT(children.ru_maxrss, 256 * 1024);
}
