/*
 * Runs RefParser over JSON profiles and checks what load() accepts, which errors it raises, and
 * that the output of save() loads back unchanged. Tests build a valid profile with profile_section
 * and profile_json, often damage it by a text replacement, and pass it to load_profile, or to
 * load_error when the message matters. Sections are held through pointers to a common base, and
 * printMode tells which derived record one really is, so a cast is sound only after that value is
 * known.
 */
#include "zrslicer/ref_parser.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "profile_fixture.h"
#include "test_dir.h"
#include "zrslicer/disk_file.h"

using namespace zrslicer;

namespace {

// Writes the text to disk and loads it into a new record. The file name is the same for all calls,
// so a later profile replaces the earlier one, while records already loaded stay usable.
// Exceptions from load() pass through to the caller.
ref_config_t load_profile(const TestDir& dir, const std::string& json) {
  ref_config_t ref;
  RefParser().load(std::make_shared<DiskFile>(dir.write("p.json", json)), ref);
  return ref;
}

// Turns the exception into its text so that tests can compare it; an empty string stands for a
// successful load.
std::string load_error(const TestDir& dir, const std::string& json) {
  try {
    load_profile(dir, json);
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

// Flattens the sections into first, last, first, last in stored order, so one comparison checks
// both the ranges and the sorting.
std::vector<int> ranges(const ref_config_t& ref) {
  std::vector<int> r;
  for (const auto& s : ref.sections) {
    r.push_back(s->general.firstLayer);
    r.push_back(s->general.lastLayer);
  }
  return r;
}

// Compares doubles exactly, on purpose: a value that loses digits on its way through the JSON text
// has to show up as a difference.
bool same_motion(const ref_dlp_motion_t& a, const ref_dlp_motion_t& b) {
  return a.dist == b.dist && a.accDecTime == b.accDecTime && a.speed == b.speed;
}

bool same_section(const ref_section_t& a, const ref_section_t& b) {
  const auto &ga = a.general, &gb = b.general;
  const auto &pa = a.projector, &pb = b.projector;
  const auto &ia = a.image, &ib = b.image;
  // The kinds are compared first. Both records then share one printMode, which the casts in the
  // switch below depend on.
  if (ga.printMode != gb.printMode || ga.firstLayer != gb.firstLayer ||
      ga.lastLayer != gb.lastLayer || ga.layerHeight != gb.layerHeight ||
      pa.lightIntensity != pb.lightIntensity || pa.baseTime != pb.baseTime ||
      pa.lightOnDelay != pb.lightOnDelay || pa.lightOffDelay != pb.lightOffDelay ||
      ia.xyAliasing != ib.xyAliasing || ia.zAliasing != ib.zAliasing ||
      ia.grayLevel != ib.grayLevel || ia.adjustX != ib.adjustX || ia.adjustY != ib.adjustY ||
      ia.outlineOffset != ib.outlineOffset)
    return false;
  switch (ga.printMode) {
    case ref_mode_dlp: {
      auto &x = static_cast<const ref_dlp_section_t&>(a),
           &y = static_cast<const ref_dlp_section_t&>(b);
      return same_motion(x.slowLift, y.slowLift) && same_motion(x.fastLift, y.fastLift) &&
             same_motion(x.fastDrop, y.fastDrop) && same_motion(x.slowDrop, y.slowDrop);
    }
    case ref_mode_fastDlp:
      return same_motion(static_cast<const ref_fast_dlp_section_t&>(a).slowLift,
                         static_cast<const ref_fast_dlp_section_t&>(b).slowLift);
    case ref_mode_clip: {
      auto &x = static_cast<const ref_clip_section_t&>(a),
           &y = static_cast<const ref_clip_section_t&>(b);
      return x.accDecTime == y.accDecTime && x.speed == y.speed;
    }
    // Takes whatever is left to be backflowClip, so records with an unknown printMode must not be
    // passed in.
    default: {
      auto &x = static_cast<const ref_backflow_clip_section_t&>(a),
           &y = static_cast<const ref_backflow_clip_section_t&>(b);
      return x.accDecTime == y.accDecTime && x.speed == y.speed &&
             x.backflowIntervel == y.backflowIntervel && x.backflowLiftDist == y.backflowLiftDist;
    }
  }
}

// A dlp section for layers 0 to 9 whose outline offset is the given text.
std::string with_offset(const std::string& offset) {
  std::string s = profile_section("dlp", 0, 9);
  // Replaces the value from its key up to the next comma or closing brace, which suits a plain
  // number. If the key were missing, replace() would throw std::out_of_range instead of leaving
  // the profile unchanged.
  const size_t at = s.find("\"outlineOffset\": ");
  const size_t end = s.find_first_of(",}", at);
  return s.replace(at, end - at, "\"outlineOffset\": " + offset);
}

}  // namespace

TEST(RefParser, ReadsEveryKindAndSortsTheSections) {
  TestDir dir;
  // The clip section for layers 10 to 19 is given before the dlp section for 0 to 9, so the order
  // checked below has to come from the parser's sorting.
  const ref_config_t ref = load_profile(
      dir, profile_json({profile_section("clip", 10, 19), profile_section("dlp", 0, 9, 0.1),
                         profile_section("backflowClip", 20, 99),
                         profile_section("fastDlp", 100, 200)}));
  EXPECT_EQ(ref.preparation.startLift, 10.0);
  EXPECT_EQ(ref.preparation.waitTime, 2.5);
  EXPECT_EQ(ranges(ref), (std::vector<int>{0, 9, 10, 19, 20, 99, 100, 200}));

  // The index is the place after sorting, not the place in the file. The cast relies on it: the
  // dlp section was written second but is loaded as section 0.
  const auto& dlp = static_cast<const ref_dlp_section_t&>(*ref.sections[0]);
  EXPECT_EQ(dlp.general.printMode, ref_mode_dlp);
  EXPECT_EQ(dlp.general.layerHeight, 0.1);
  EXPECT_EQ(dlp.projector.lightIntensity, 80.0);
  EXPECT_EQ(dlp.projector.lightOffDelay, 0.25);
  EXPECT_TRUE(dlp.image.xyAliasing);
  EXPECT_FALSE(dlp.image.zAliasing);
  EXPECT_EQ(dlp.image.grayLevel, 16);
  EXPECT_EQ(dlp.image.adjustY, 99.5);
  EXPECT_EQ(dlp.image.outlineOffset, -0.02);
  EXPECT_EQ(dlp.fastLift.speed, 9.0);
  EXPECT_EQ(dlp.fastDrop.dist, 7.0);
  EXPECT_EQ(dlp.slowDrop.accDecTime, 0.1);

  EXPECT_EQ(ref.sections[1]->general.printMode, ref_mode_clip);
  EXPECT_EQ(static_cast<const ref_clip_section_t&>(*ref.sections[1]).speed, 1.5);
  const auto& back = static_cast<const ref_backflow_clip_section_t&>(*ref.sections[2]);
  EXPECT_EQ(back.backflowIntervel, 20);
  EXPECT_EQ(back.backflowLiftDist, 2.5);
  EXPECT_EQ(static_cast<const ref_fast_dlp_section_t&>(*ref.sections[3]).slowLift.dist, 5.0);
}

TEST(RefParser, SectionChecks) {
  TestDir dir;
  // Accepted: no sections at all; one section, however its range runs.
  EXPECT_TRUE(load_profile(dir, profile_json({})).sections.empty());
  EXPECT_EQ(ranges(load_profile(dir, profile_json({profile_section("dlp", 5, 3)}))),
            (std::vector<int>{5, 3}));
  // Numbers are truncated; 1 and 0 read as booleans.
  std::string s = profile_section("clip", 0, 9);
  // The count is the length of the text being replaced, 15 characters here, so key and value are
  // swapped together and the JSON stays valid. The value 2.9 then loads as 2.
  s.replace(s.find("\"firstLayer\": 0"), 15, "\"firstLayer\": 2.9");
  s.replace(s.find("\"xyAliasing\": true"), 18, "\"xyAliasing\": 0");
  const ref_config_t ref = load_profile(dir, profile_json({s}));
  EXPECT_EQ(ref.sections[0]->general.firstLayer, 2);
  EXPECT_FALSE(ref.sections[0]->image.xyAliasing);
  // Members the kind does not use are ignored.
  std::string extra = profile_section("clip", 0, 9);
  // In a dlp section slowLift is a group of motion values. Giving a bare number here shows that a
  // clip section does not even check the member's type.
  extra.replace(extra.find("\"accDecTime\""), 12, "\"slowLift\": 1, \"accDecTime\"");
  EXPECT_EQ(load_error(dir, profile_json({extra})), "");

  // Sections must follow each other without a gap: after layers 0 to 9 the next has to start at
  // 10, so both 11 and 9 are refused with the same message. The outline offset is limited in both
  // directions, hence one case of each sign.
  const struct {
    const char* what;
    std::string json;
    const char* error;
  } bad[] = {
      {"gap between sections",
       profile_json({profile_section("dlp", 0, 9), profile_section("dlp", 11, 20)}),
       "invalid ref section layer index."},
      {"overlapping sections",
       profile_json({profile_section("dlp", 0, 9), profile_section("dlp", 9, 20)}),
       "invalid ref section layer index."},
      {"kind names are case-sensitive", profile_json({profile_section("DLP", 0, 9)}),
       "undefined print mode."},
      {"layer height of zero", profile_json({profile_section("dlp", 0, 9, 0.0)}),
       "invalid ref section layer height."},
      {"negative layer height", profile_json({profile_section("fastDlp", 0, 9, -0.05)}),
       "invalid ref section layer height."},
      {"layer taller than any build volume", profile_json({profile_section("dlp", 0, 9, 1000.5)}),
       "invalid ref section layer height."},
      {"outline offset beyond the platform", profile_json({with_offset("1e9")}),
       "invalid ref section image.outlineOffset."},
      {"negative outline offset beyond the platform", profile_json({with_offset("-1000.5")}),
       "invalid ref section image.outlineOffset."},
  };
  for (const auto& b : bad) {
    SCOPED_TRACE(b.what);
    EXPECT_EQ(load_error(dir, b.json), b.error);
  }
}

TEST(RefParser, BrokenFilesAreRefused) {
  TestDir dir;
  // Cuts out a member that the clip kind needs, together with its leading comma, so the JSON
  // remains well formed and the missing member is the sole reason for the refusal.
  std::string noSpeed = profile_section("clip", 0, 9);
  noSpeed.replace(noSpeed.find(", \"speed\": 1.5"), 14, "");
  std::string hugeLayer = profile_section("dlp", 0, 9);
  // 1e12 does not fit a 32-bit int, and converting such a double to int is undefined in C++, so
  // the parser has to refuse it before converting.
  hugeLayer.replace(hugeLayer.find("\"lastLayer\": 9"), 14, "\"lastLayer\": 1e12");
  std::string textNumber = profile_section("dlp", 0, 9);
  textNumber.replace(textNumber.find("\"baseTime\": 2.5"), 15, "\"baseTime\": \"long\"");
  const std::string bad[] = {
      "",
      "{\"preparation\": {\"startLift\": 1, \"waitTime\": 2}, \"sections\": [",
      "{\"sections\": []}",
      profile_json({noSpeed}),
      profile_json({hugeLayer}),
      profile_json({textNumber}),
  };
  for (const auto& json : bad) {
    SCOPED_TRACE(json);
    // Any message will do here; what counts is that load() throws instead of returning a
    // half-filled record.
    EXPECT_NE(load_error(dir, json), "");
  }
  ref_config_t ref;
  const std::string missing = dir.file("none.json");
  try {
    // Calls the parser directly, because load_profile would first create the file that has to be
    // absent.
    RefParser().load(std::make_shared<DiskFile>(missing), ref);
    // Reached when load() did not throw. FAIL() marks the test as failed and leaves it.
    FAIL();
  } catch (const std::exception& e) {
    EXPECT_EQ(std::string(e.what()), "fail to open file " + missing);
  }
}

TEST(RefParser, DeepNestingIsRefusedBeforeParsing) {
  TestDir dir;
  // Brackets inside strings do not count; a profile of the allowed depth
  // fails only on its missing members.
  const std::string quoted = "{\"preparation\": {\"startLift\": 1, \"waitTime\": 2}, \"sections\": [], "
                             "\"note\": \"" + std::string(200, '[') + "\\\"\"}";
  // The note holds 200 brackets, then an escaped quote, then the closing quote. The depth count
  // therefore has to track escapes as well, or it would take the string to end too early.
  EXPECT_EQ(load_error(dir, quoted), "");
  for (const char* open : {"[", "{\"a\": "}) {
    SCOPED_TRACE(open);
    std::string nested;
    // None of the 10000 levels is closed, so the text is also invalid JSON. Getting the nesting
    // message shows that the depth is checked before the parser sees the text.
    for (int i = 0; i < 10000; ++i) nested += open;
    EXPECT_EQ(load_error(dir, nested), "ref file nested too deeply.");
    std::string shallow;
    // 64 levels pass the depth check but are still unclosed, so loading fails with some other
    // message; that is why the test asks for a different error and not for success.
    for (int i = 0; i < 64; ++i) shallow += open;
    EXPECT_NE(load_error(dir, shallow), "ref file nested too deeply.");
  }
}

TEST(RefParser, ImageValuesAreClampedLikeTheConfiguration) {
  TestDir dir;
  std::string s = profile_section("dlp", 0, 9);
  s.replace(s.find("\"grayLevel\": 16"), 15, "\"grayLevel\": 1");
  s.replace(s.find("\"adjustX\": 100.5"), 16, "\"adjustX\": 0");
  s.replace(s.find("\"adjustY\": 99.5"), 15, "\"adjustY\": 400");
  std::string t = profile_section("dlp", 10, 19);
  t.replace(t.find("\"grayLevel\": 16"), 15, "\"grayLevel\": 1000");
  const ref_config_t ref = load_profile(dir, profile_json({s, t}));
  // Image values out of range are moved to the nearest limit, unlike layer height and outline
  // offset, which are refused. Gray levels run from 2 to 256, so 1 becomes 2 and 1000 becomes 256;
  // for the adjustments, 0 rises to 50 and 400 falls to 150.
  EXPECT_EQ(ref.sections[0]->image.grayLevel, 2);
  EXPECT_EQ(ref.sections[0]->image.adjustX, 50.0);
  EXPECT_EQ(ref.sections[0]->image.adjustY, 150.0);
  EXPECT_EQ(ref.sections[1]->image.grayLevel, 256);
}

TEST(RefParser, SaveAndLoadGiveAnEqualRecord) {
  TestDir dir;
  // One section of each kind, with ranges that join up, since load() would refuse the saved text
  // otherwise.
  const ref_config_t first = load_profile(
      dir,
      profile_json({profile_section("dlp", 0, 9, 0.1), profile_section("fastDlp", 10, 19),
                    profile_section("clip", 20, 29), profile_section("backflowClip", 30, 99)}));
  std::ostringstream out;
  RefParser().save(out, first);
  EXPECT_NE(out.str().find("\n    "), std::string::npos);  // indented
  const ref_config_t second = load_profile(dir, out.str());
  EXPECT_EQ(second.preparation.startLift, first.preparation.startLift);
  EXPECT_EQ(second.preparation.waitTime, first.preparation.waitTime);
  // ASSERT, because the loop indexes both lists by the size of the first and would run past the
  // end of a shorter second one.
  ASSERT_EQ(second.sections.size(), first.sections.size());
  for (size_t i = 0; i < first.sections.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(same_section(*first.sections[i], *second.sections[i]));
  }
}

TEST(RefParser, SaveRefusesAnUnknownKind) {
  ref_config_t ref;
  ref.sections.push_back(std::make_shared<ref_clip_section_t>());
  // The object is a real clip section, but save() goes by printMode, and 4 is none of the kinds it
  // knows.
  ref.sections[0]->general.printMode = 4;
  std::ostringstream out;
  try {
    RefParser().save(out, ref);
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "invalid ref printMode.");
  }
  // The error has to come before the first byte is written, so a refused record leaves no partial
  // profile in the stream.
  EXPECT_EQ(out.str(), "");
}
