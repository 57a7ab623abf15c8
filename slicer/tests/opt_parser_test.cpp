/*
 * Runs OptParser on argument lists, on single option values and on an options file, and checks the
 * filled record together with the text printed. The parser reports errors on standard output, so
 * each call is wrapped in a capture that is ended before its text is compared. Accepted input must
 * print nothing; refused input must print one exact line.
 */
#include "zrslicer/opt_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_dir.h"
#include "zrslicer/disk_file.h"

using zrslicer::DiskFile;
using zrslicer::obj_format_type_t;
using zrslicer::obj_type_t;
using zrslicer::opt_data_t;
using zrslicer::OptParser;

namespace {

// An unset file gives "<null>" too, since casting an empty pointer yields an empty pointer.
std::string path_of(const std::shared_ptr<zrslicer::IVirtualFile>& f) {
  auto disk = std::dynamic_pointer_cast<DiskFile>(f);
  return disk ? disk->path() : "<null>";
}

// Puts a program name in front, as in argv, so the tests list only the options themselves.
OptParser::result_t parse(std::vector<std::string> args, opt_data_t& data, std::string& out) {
  args.insert(args.begin(), "zrslicer-dlp");
  testing::internal::CaptureStdout();
  const OptParser::result_t r = OptParser().parse(args, data);
  out = testing::internal::GetCapturedStdout();
  return r;
}

}  // namespace

TEST(OptParser, FillsTheRecord) {
  opt_data_t d;
  std::string out;
  ASSERT_EQ(parse({"-M", "file:a.stl", "-M", "type:post-support*file:b.zrm*format:zrm*name:b.name",
                   "-M", "file:c.slc*format:slc*type:make-hole", "--svg", "o.svg", "--plat-holes",
                   "10,20.5,2;;-1,-2,0.5;", "--die-hole-params", "1,0.1;5,-0.2", "--material-name",
                   "Model Resin", "--ref", "p.json", "--small-thumb", "s.png"},
                  d, out),
            OptParser::run);
  EXPECT_EQ(out, "");
  // No option named a configuration, so the default path is filled in; the other files not asked
  // for stay null.
  EXPECT_EQ(path_of(d.config), "./default.cfg");
  EXPECT_EQ(path_of(d.ref), "p.json");
  EXPECT_EQ(path_of(d.svg), "o.svg");
  EXPECT_EQ(path_of(d.smallThumb), "s.png");
  EXPECT_FALSE(d.wts || d.wtz || d.dieInfo || d.normalThumb);
  EXPECT_EQ(d.materialName, "Model Resin");

  ASSERT_EQ(d.models.size(), 3u);
  EXPECT_EQ(path_of(d.models[0].file), "a.stl");
  // The first model gives only a file, so general and stl are the defaults.
  EXPECT_EQ(d.models[0].type, obj_type_t::general);
  EXPECT_EQ(d.models[0].format, obj_format_type_t::stl);
  EXPECT_FALSE(d.models[0].name);
  EXPECT_EQ(path_of(d.models[1].file), "b.zrm");
  EXPECT_EQ(d.models[1].type, obj_type_t::postSupport);
  EXPECT_EQ(d.models[1].format, obj_format_type_t::zrm);
  EXPECT_EQ(path_of(d.models[1].name), "b.name");
  EXPECT_EQ(d.models[2].type, obj_type_t::makeHole);
  EXPECT_EQ(d.models[2].format, obj_format_type_t::slc);

  // The empty stretches between ";;" and after the last ";" make no hole.
  ASSERT_EQ(d.platHoles.size(), 2u);
  EXPECT_EQ(d.platHoles[0].x, 10.f);
  EXPECT_EQ(d.platHoles[0].y, 20.5f);
  EXPECT_EQ(d.platHoles[0].radius, 2.f);
  EXPECT_EQ(d.platHoles[1].x, -1.f);
  EXPECT_EQ(d.platHoles[1].radius, 0.5f);
  ASSERT_EQ(d.dieHoleParams.size(), 2u);
  EXPECT_EQ(d.dieHoleParams[1].area, 5.f);
  EXPECT_EQ(d.dieHoleParams[1].offset, -0.2f);
}

TEST(OptParser, ModelItems) {
  zrslicer::opt_model_t m;
  testing::internal::CaptureStdout();
  // A later item of a kind replaces the earlier one; runs of '*' are one.
  EXPECT_TRUE(OptParser::parse_model("file:a.stl**type:dental-die*file:b.stl*type:general", m));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(path_of(m.file), "b.stl");
  EXPECT_EQ(m.type, obj_type_t::general);

  // Runs of '*' count as one between items, but a leading '*' still yields an empty first item,
  // which is refused with nothing after the colon. Keywords and format names are case-sensitive,
  // and a model without a file is refused even if its other items are valid.
  const struct {
    const char* value;
    const char* out;
  } bad[] = {
      {"*file:a.stl", "unrecognised model option: \n"},
      {"", "unrecognised model option: \n"},
      {"File:a.stl", "unrecognised model option: File:a.stl\n"},
      {"file:a.stl*type:post-support-tips", "unrecognised part type: post-support-tips\n"},
      {"file:a.stl*format:STL", "unrecognised part format type: STL\n"},
      {"name:a.name", "not specify model file: name:a.name\n"},
  };
  for (const auto& b : bad) {
    SCOPED_TRACE(b.value);
    zrslicer::opt_model_t model;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(OptParser::parse_model(b.value, model));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), b.out);
  }
}

TEST(OptParser, NumberTables) {
  std::vector<zrslicer::opt_plat_hole_t> holes;
  testing::internal::CaptureStdout();
  EXPECT_TRUE(OptParser::parse_platHoles("1,2,3;;4,,5,6;;;", holes));
  EXPECT_TRUE(OptParser::parse_platHoles("-1000,+7e2,0.5", holes));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  // The second call appends to the two holes of the first and does not clear them. Empty fields
  // are skipped as well: "4,,5,6" reads as 4, 5, 6.
  ASSERT_EQ(holes.size(), 3u);
  EXPECT_EQ(holes[1].x, 4.f);
  EXPECT_EQ(holes[1].y, 5.f);
  EXPECT_EQ(holes[1].radius, 6.f);
  EXPECT_EQ(holes[2].x, -1000.f);
  EXPECT_EQ(holes[2].y, 700.f);

  // Text that is no number, or only begins like one, is no hole.
  for (const char* bad : {"", ";", "1,2", "1,2,3,4", ";1,2,3", "a,b,c", "x,7,8", "1,2,3mm", "0x10,1,1"}) {
    SCOPED_TRACE(bad);
    // A leading ';' is refused although a trailing one is accepted. The whole field must be a
    // decimal number, which rules out "3mm" and the hexadecimal "0x10" that strtof would take.
    std::vector<zrslicer::opt_plat_hole_t> h;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(OptParser::parse_platHoles(bad, h));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              std::string("unrecognised platform hole option: ") + bad + "\n");
    EXPECT_TRUE(h.empty());
  }

  // Numbers beyond the platform would overflow the micrometre conversion.
  for (const char* far : {"nan,0,1", "inf,0,1", "0,-inf,1", "1e308,0,1", "0,0,1000.5", "1,2,3;4,5,1e9"}) {
    SCOPED_TRACE(far);
    // The limit is 1000 in size: -1000 passed above, 1000.5 fails here. A nan compares false with
    // every bound, so a test for "too large" alone would let it through. One bad hole refuses the
    // whole option.
    std::vector<zrslicer::opt_plat_hole_t> h;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(OptParser::parse_platHoles(far, h));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string("platform hole option out of range: ") + far + "\n");
  }

  std::vector<zrslicer::opt_die_hole_param_t> params;
  testing::internal::CaptureStdout();
  EXPECT_TRUE(OptParser::parse_dieHoleParams("1,0.1;-5,-0.2;1e6,1000", params));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(params.size(), 3u);
  // An entry has exactly two numbers. The limits themselves, 1e6 for the area and 1000 for the
  // offset, were accepted above; 1e7 and 1000.5 lie beyond them.
  const struct {
    const char* value;
    const char* out;
  } bad[] = {
      {"1,2,3", "unrecognised die hole param option: 1,2,3\n"},
      {"a,b", "unrecognised die hole param option: a,b\n"},
      {"nan,nan", "die hole param option out of range: nan,nan\n"},
      {"1,inf", "die hole param option out of range: 1,inf\n"},
      {"1e7,0.1", "die hole param option out of range: 1e7,0.1\n"},
      {"1,1000.5", "die hole param option out of range: 1,1000.5\n"},
  };
  for (const auto& b : bad) {
    SCOPED_TRACE(b.value);
    std::vector<zrslicer::opt_die_hole_param_t> p;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(OptParser::parse_dieHoleParams(b.value, p));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), b.out);
  }
}

TEST(OptParser, OptionsFileKeepsQuotedStretchesWhole) {
  TestDir dir;
  // The first word stands for the program name and is skipped. Spaces, tabs and line ends separate
  // arguments, except inside quotes. A quoted stretch may be just part of an argument: the text
  // after the closing quote, "*type:dental-die", still belongs to the same -M value, and the
  // quotes themselves are dropped.
  const std::string path = dir.write("args.txt",
                                     "prog\r\n-M \"file:my models/a b.stl\"*type:dental-die\r\n"
                                     "--material-name \"Grey Resin\"\r\n--svg\tout.svg\r\n");
  opt_data_t d;
  testing::internal::CaptureStdout();
  EXPECT_EQ(OptParser().parse(path, d), OptParser::run);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  ASSERT_EQ(d.models.size(), 1u);
  EXPECT_EQ(path_of(d.models[0].file), "my models/a b.stl");
  EXPECT_EQ(d.models[0].type, obj_type_t::dentalDie);
  EXPECT_EQ(d.materialName, "Grey Resin");
  EXPECT_EQ(path_of(d.svg), "out.svg");
}
