/*
 * Checks the configuration text in both directions: records are saved and the file text compared,
 * and short texts are loaded and the resulting record inspected. load_text is the usual way in for
 * reading, and load_error wraps it to turn an exception into its message. A value that cannot be
 * read leaves the default and prints a warning, while a broken structure or a missing file throws,
 * so the two kinds of bad input have separate tests. Tests that need files make their own TestDir
 * and share none of them; the lookup tables in config_tables.h, however, are global to the whole
 * run.
 */
#include "zrslicer/config_parser.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "config_fixture.h"
#include "test_dir.h"
#include "zrslicer/config_tables.h"
#include "zrslicer/disk_file.h"

using zrslicer::ConfigParser;
using zrslicer::DiskFile;
using zrslicer::print_mode_t;
using zrslicer::slicer_config_t;

namespace {

// An exception from load passes straight through to the caller, which load_error depends on. The
// record is new on each call, so one table row cannot influence the next.
slicer_config_t load_text(const TestDir& dir, const std::string& text) {
  auto file = std::make_shared<DiskFile>(dir.write("c.cfg", text));
  ConfigParser parser;
  slicer_config_t config;
  // 0.33 lies inside the accepted range of 0.01 to 0.5, so the clamp would not hide a missing
  // reset: an empty text has to give 0.18, not 0.33.
  config.layerHeight = 0.33f;  // must be reset to the default before reading
  parser.load(file, config);
  return config;
}

// The empty string stands for a load that succeeded, so callers compare the result with "".
std::string load_error(const TestDir& dir, const std::string& text) {
  try {
    load_text(dir, text);
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

// A record with every field away from its default, inside its range.
slicer_config_t odd_config() {
  slicer_config_t c;
  c.precision = 0.05f;
  c.layerHeight = 0.025f;
  c.printMode = print_mode_t::ref;
  // The braces fill the members in declaration order, so a field moved or inserted in the record's
  // structs shifts the values here and needs this list changed with it.
  c.fixOpenPoly = {false, 2.5f, 0.25f};
  c.dimension = {true, -0.125f, 1.5f};
  c.raft = {false, 7.5f, 1.25f, false, 0.3f, true, 45, 3.5f, 2.25f};
  c.raftName = {false, 7.f, 0.4f, 2.5f};
  c.infill = {true, true, 12, 300, 3.f, 0.75f, 0.35f, 0.2f};
  c.bottomHoleInfill = {true, 999, 4.5f, 0.125f};
  c.dieHole = {2.5f, 250.f, 60.f};
  c.supportSpace = {0.5f, 1.25f, 20, 0.01f};
  c.poly2img = {130.56f, 73.44f, 150.f, 2560, 1440, 99.5f, 100.25f, 16, true};
  // The colour has to be one of the names in g_svgColors; another word would come back as the
  // default red and break the round trip.
  c.dlpBaseParam = {8.5f, 10, 655.34f, 0, 1.5f, 3, "white"};
  return c;
}

}  // namespace

TEST(ConfigParser, SaveWritesEveryKeyInOrder) {
  TestDir dir;
  auto file = std::make_shared<DiskFile>(dir.file("out.cfg"));
  ConfigParser().save(file, slicer_config_t{});
  // The whole text is compared, so a change to key order, section names or number format shows up
  // here as well as a missing key.
  EXPECT_EQ(read_file(dir.file("out.cfg")), k_defaultConfigText);
}

TEST(ConfigParser, EmptyFileGivesTheDefaults) {
  TestDir dir;
  EXPECT_TRUE(config_equal(load_text(dir, ""), slicer_config_t{}));
  // Loading the text that save makes from the defaults must lead back to the defaults, so that
  // writing and reading agree on each of them.
  EXPECT_TRUE(config_equal(load_text(dir, k_defaultConfigText), slicer_config_t{}));
}

TEST(ConfigParser, SaveAndLoadGiveTheSameRecord) {
  TestDir dir;
  auto file = std::make_shared<DiskFile>(dir.file("round.cfg"));
  ConfigParser parser;
  const slicer_config_t written = odd_config();
  parser.save(file, written);
  // Starts out with the defaults, from which odd_config differs in every field: a key that is not
  // written or not read leaves its default behind and fails the comparison.
  slicer_config_t back;
  parser.load(file, back);
  EXPECT_TRUE(config_equal(back, written));
}

TEST(ConfigParser, SaveClampsACopyOnly) {
  TestDir dir;
  auto file = std::make_shared<DiskFile>(dir.file("out.cfg"));
  slicer_config_t config;
  config.layerHeight = 0.7f;
  config.poly2img.pixelX = 10;
  ConfigParser().save(file, config);
  // save takes the limits into the file, 0.7 becoming 0.5 and 10 becoming 256, but the caller's
  // record must still hold 0.7 afterwards.
  EXPECT_EQ(config.layerHeight, 0.7f);
  const std::string text = read_file(dir.file("out.cfg"));
  EXPECT_NE(text.find("layerHeight = 0.5\n"), std::string::npos);
  EXPECT_NE(text.find("pixelX = 256\n"), std::string::npos);
}

struct ValueCase {
  const char* what;
  const char* ini;
  std::function<void(const slicer_config_t&)> check;
};

// There are three outcomes. A number outside its range goes to the nearer limit, as 0.6 to 0.5 and
// 0.001 to 0.01; text that is not entirely a number keeps the default, as 0.05mm leaves 0.18; the
// rest is taken as written. The defaults stand here as literals, so a changed default must be
// changed here too.
TEST(ConfigParser, ValuesAreReadClampedOrKept) {
  const ValueCase cases[] = {
      {"float above range", "layerHeight = 0.6\n",
       [](const slicer_config_t& c) { EXPECT_EQ(c.layerHeight, 0.5f); }},
      {"float below range", "layerHeight = 0.001\n",
       [](const slicer_config_t& c) { EXPECT_EQ(c.layerHeight, 0.01f); }},
      {"letters for a float", "layerHeight = abc\n",
       [](const slicer_config_t& c) { EXPECT_EQ(c.layerHeight, 0.18f); }},
      {"remark after the value", "layerHeight = 0.05 # thin layers\n",
       [](const slicer_config_t& c) { EXPECT_EQ(c.layerHeight, 0.05f); }},
      {"trailing text", "layerHeight = 0.05mm\n",
       [](const slicer_config_t& c) { EXPECT_EQ(c.layerHeight, 0.18f); }},
      {"signed exponent", "precision = +2.5e-2\n",
       [](const slicer_config_t& c) { EXPECT_EQ(c.precision, 0.025f); }},
      {"hexadecimal is no decimal number", "layerHeight = 0x1p-3\n",
       [](const slicer_config_t& c) { EXPECT_EQ(c.layerHeight, 0.18f); }},
      {"nan cannot pass the clamp", "[raftName]\nlineHeight = nan\n",
       [](const slicer_config_t& c) { EXPECT_EQ(c.raftName.lineHeight, 5.f); }},
      {"infinity", "[raftName]\nthickness = inf\n",
       [](const slicer_config_t& c) { EXPECT_EQ(c.raftName.thickness, 0.2f); }},
      {"label text bounded by the raft", "[raftName]\nlineHeight = 123.5\nthickness = 3e9\nmaxMargin = -1e30\n",
       [](const slicer_config_t& c) {
         // 3e9 and -1e30 still fit in single precision, so they are finite numbers and go to the
         // limits, unlike inf above, which keeps the default.
         EXPECT_EQ(c.raftName.lineHeight, 15.f);
         EXPECT_EQ(c.raftName.thickness, 5.f);
         EXPECT_EQ(c.raftName.maxMargin, 0.f);
       }},
      {"label line height below range", "[raftName]\nlineHeight = 0\n",
       [](const slicer_config_t& c) { EXPECT_EQ(c.raftName.lineHeight, 0.1f); }},
      {"range top of single precision", "[dlpBaseParam]\nbaseTime = 700\n",
       [](const slicer_config_t& c) { EXPECT_EQ(c.dlpBaseParam.baseTime, 655.34f); }},
      {"bool 1 keeps", "[raft]\nenable = 1\n",
       [](const slicer_config_t& c) { EXPECT_TRUE(c.raft.enable); }},
      {"bool True keeps", "[raft]\nenable = True\n",
       [](const slicer_config_t& c) { EXPECT_TRUE(c.raft.enable); }},
      {"bool false", "[raft]\nenable = false\n",
       [](const slicer_config_t& c) { EXPECT_FALSE(c.raft.enable); }},
      {"empty bool keeps", "[raft]\nenable =\n",
       [](const slicer_config_t& c) { EXPECT_TRUE(c.raft.enable); }},
      {"bool true", "[infill]\nenable = true\n",
       [](const slicer_config_t& c) { EXPECT_TRUE(c.infill.enable); }},
      {"print mode is case-sensitive", "printMode = Ref\n",
       [](const slicer_config_t& c) { EXPECT_EQ(c.printMode, print_mode_t::dlpBase); }},
      {"print mode ref", "printMode = ref\n",
       [](const slicer_config_t& c) { EXPECT_EQ(c.printMode, print_mode_t::ref); }},
      {"unknown colour", "[dlpBaseParam]\ncolor = blue\n",
       [](const slicer_config_t& c) { EXPECT_EQ(c.dlpBaseParam.color, "red"); }},
      {"white stays", "[dlpBaseParam]\ncolor = white\n",
       [](const slicer_config_t& c) { EXPECT_EQ(c.dlpBaseParam.color, "white"); }},
      {"int above range", "[poly2img]\npixelX = 100000\n",
       [](const slicer_config_t& c) { EXPECT_EQ(c.poly2img.pixelX, 51200); }},
      {"grey level below range", "[poly2img]\ngrayLevel = 1\n",
       [](const slicer_config_t& c) { EXPECT_EQ(c.poly2img.grayLevel, 2); }},
      {"int range is inclusive", "[infill]\ntopSolidCnt = 0\nbottomSolidCnt = 301\n",
       [](const slicer_config_t& c) {
         EXPECT_EQ(c.infill.topSolidCnt, 1);
         EXPECT_EQ(c.infill.bottomSolidCnt, 300);
       }},
      {"negative int", "[raft]\nedgeAngle = -5\n",
       [](const slicer_config_t& c) { EXPECT_EQ(c.raft.edgeAngle, 15); }},
      {"fraction for an int", "[raft]\nedgeAngle = 45.5\n",
       [](const slicer_config_t& c) { EXPECT_EQ(c.raft.edgeAngle, 30); }},
      {"int beyond 32 bits", "[poly2img]\npixelY = 99999999999\n",
       [](const slicer_config_t& c) { EXPECT_EQ(c.poly2img.pixelY, 1080); }},
      {"key in the wrong section", "[dieHole]\nenable = false\n",
       [](const slicer_config_t& c) { EXPECT_TRUE(c.raft.enable); }},
      {"comment line", "; layerHeight = 0.3\n[raft]\nmargin = 2\n",
       [](const slicer_config_t& c) {
         // The 0.3 in the comment line is a valid height and would be taken if the semicolon were
         // missed; the margin shows that reading goes on after it.
         EXPECT_EQ(c.layerHeight, 0.18f);
         EXPECT_EQ(c.raft.margin, 2.f);
       }},
  };
  TestDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.check(load_text(dir, c.ini));
  }
}

// The complete output is compared, so a second warning would fail as well. The quoted value comes
// without its remark: "yes # on" is reported as "yes".
TEST(ConfigParser, UnreadableValuesKeepTheDefaultWithOneWarningEach) {
  const struct {
    const char* ini;
    const char* printed;
  } cases[] = {
      {"layerHeight = 0,05\n",
       "warning: the configuration's layerHeight = \"0,05\" cannot be read; layerHeight stays 0.18\n"},
      {"[raft]\nenable = yes # on\n",
       "warning: the configuration's raft.enable = \"yes\" cannot be read; raft.enable stays true\n"},
      {"[infill]\ntopSolidCnt = 4.5\n",
       "warning: the configuration's infill.topSolidCnt = \"4.5\" cannot be read; infill.topSolidCnt stays 40\n"},
      {"printMode = Ref\n", "warning: the configuration's printMode = \"Ref\" cannot be read; printMode stays dlpBase\n"},
      {"[dlpBaseParam]\ncolor = blue\n",
       "warning: the configuration's dlpBaseParam.color = \"blue\" cannot be read; dlpBaseParam.color stays red\n"},
      // Good values, missing keys and empty bools say nothing.
      {"layerHeight = 0.05\n[raft]\nenable =\n", ""},
      {"", ""},
  };
  TestDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ini);
    // GoogleTest allows one stdout capture at a time, so each round must end its own with
    // GetCapturedStdout before the next begins.
    testing::internal::CaptureStdout();
    load_text(dir, c.ini);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
  }
}

// The rows are a line without an equals sign, a missing key, an unclosed section, a repeated key
// and a repeated section. Only the presence of an error is checked, not its wording.
TEST(ConfigParser, MalformedFilesAreRefused) {
  const char* bad[] = {
      "layerHeight 0.2\n",
      "= 0.2\n",
      "[raft\nmargin = 2\n",
      "[raft]\nmargin = 2\nmargin = 3\n",
      "[raft]\nmargin = 2\n[raft]\nthickness = 1\n",
  };
  TestDir dir;
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    EXPECT_NE(load_error(dir, text), "");
  }
}

TEST(ConfigParser, MissingFileIsAnError) {
  TestDir dir;
  auto file = std::make_shared<DiskFile>(dir.file("default.cfg"));
  slicer_config_t config;
  try {
    ConfigParser().load(file, config);
    // FAIL records the failure and returns from the test, so the catch below sees only what load
    // throws.
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "fail to open file " + dir.file("default.cfg"));
  }
}

TEST(ConfigParser, UnnamedPrintModeIsRefusedBeforeTheFileIsTouched) {
  TestDir dir;
  const std::string path = dir.write("keep.cfg", "earlier");
  slicer_config_t config;
  // The table names two modes, dlpBase and ref, so 7 has no text to write. The lookup must throw
  // before the file is opened for writing, or the earlier content would be lost.
  config.printMode = static_cast<print_mode_t>(7);
  try {
    ConfigParser().save(std::make_shared<DiskFile>(path), config);
    FAIL() << "no error";
  } catch (const std::out_of_range& e) {
    EXPECT_EQ(std::string(e.what()), "bimap<>: invalid key");
  }
  EXPECT_EQ(read_file(path), "earlier");
  // The listing also shows that no second file is left in the directory.
  EXPECT_EQ(dir.listing(), "keep.cfg\n");
}

// Both parsers use the same global tables. If constructing one appended the colours again, the
// vector would hold four entries instead of two.
TEST(ConfigParser, TablesAreFilledOnce) {
  ConfigParser first;
  ConfigParser second;
  EXPECT_EQ(zrslicer::g_printModes.size(), 2u);
  EXPECT_EQ(zrslicer::g_printModes.left.at(print_mode_t::ref), "ref");
  EXPECT_EQ(zrslicer::g_svgColors, (std::vector<std::string>{"red", "white"}));
}
