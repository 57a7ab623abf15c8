/*
 * Feeds hand-made label outline files to the name loader and checks the integers it returns, or
 * the message for bytes it must refuse. A refused case is mostly a good file that is cut or
 * patched at an offset known from the writer's layout.
 */
#include "zrslicer/name_loader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "load_error.h"
#include "load_files.h"

using namespace zrslicer;

namespace {

NameData load_bytes(const std::string& bytes) { return NameLoader::load(memory_file(bytes)); }

std::string load_error(const std::string& bytes) {
  return error_of([&] { load_bytes(bytes); });
}

// "A ": a character of two outlines, then a space without any.
const std::vector<name_glyph_t> k_glyphs = {
    {150.5f, {{{0, 0}, {100.25f, 0}, {50, -200.0009f}}, {{40, -50}, {60, -50}, {50, -90}}}},
    {64.0009f, {}}};

}  // namespace

TEST(LoadName, ReadsCharactersInGlyphUnitsTimesAThousand) {
  // 300.0009 * 1000 is 300000.9 and must give 300000. Likewise -200.0009 must give -200000, where
  // rounding or flooring would give -200001.
  const NameData data = load_bytes(name_file(300.0009f, k_glyphs));
  EXPECT_FALSE(data.isEmpty());
  EXPECT_EQ(data.height, 300000);
  ASSERT_EQ(data.chars.size(), 2u);
  EXPECT_EQ(data.chars[0].width, 150500);
  ASSERT_EQ(data.chars[0].polys.size(), 2u);
  // Truncated toward zero, no bias.
  EXPECT_EQ(data.chars[0].polys[0],
            (Path{{0, 0}, {100250, 0}, {50000, -200000}}));
  EXPECT_EQ(data.chars[0].polys[1], (Path{{40000, -50000}, {60000, -50000}, {50000, -90000}}));
  // The space keeps its advance and adds it to the width.
  EXPECT_EQ(data.chars[1].width, 64000);
  EXPECT_TRUE(data.chars[1].polys.empty());
  EXPECT_EQ(data.width, 150500 + 64000);
}

TEST(LoadName, NoCharactersGiveAnEmptyLabelWithTheHeight) {
  const NameData data = load_bytes(name_file(256.f, {}));
  EXPECT_TRUE(data.isEmpty());
  EXPECT_EQ(data.height, 256000);
  EXPECT_EQ(data.width, 0);
}

TEST(LoadName, HeaderMustBeTheVersionText) {
  const std::string good = name_file(256.f, k_glyphs);
  std::string v11 = good;
  // Index 6 is the digit after the dot and index 7 the zero byte; both belong to the text that
  // must match.
  v11[6] = '1';
  std::string noZero = good;
  noZero[7] = ' ';
  for (const std::string& bytes : {v11, noZero, good.substr(0, 7), std::string()})
    EXPECT_EQ(load_error(bytes), "invalid name file header!");
}

TEST(LoadName, CountsBeyondTheFileAreRefused) {
  const std::string good = name_file(256.f, k_glyphs);
  // From 8 bytes on the magic is whole, so a cut is reported as truncation, even inside the
  // reserved bytes.
  for (size_t n = 8; n < good.size(); ++n)
    EXPECT_EQ(load_error(good.substr(0, n)), "truncated name file!") << n;
  std::string manyChars = good;
  manyChars.replace(20, 4, LeBytes().u32(0xffffffffu).bytes);
  // Offset 20 holds the character count, 32 the point count of the first outline. 0x40000000
  // points of 8 bytes are 2^33 bytes, which is 0 in 32 bits, so a size check has to be done in a
  // wider type.
  std::string manyPoints = good;
  manyPoints.replace(32, 4, LeBytes().u32(0x40000000u).bytes);
  for (const std::string& bytes : {manyChars, manyPoints}) {
    auto file = memory_file(bytes);
    EXPECT_EQ(error_of([&] { NameLoader::load(file); }), "truncated name file!");
    EXPECT_EQ(file->closes, 1);
  }
}

TEST(LoadName, NumbersBeyondTheIntegerRangeAreRefused) {
  // 3e6 * 1000 is 3e9, above 2147483647. Neither that nor NaN may reach a conversion to a 32-bit
  // integer, which C++ leaves undefined for them.
  EXPECT_EQ(load_error(name_file(3e6f, {})), "invalid name file coordinate!");
  EXPECT_EQ(load_error(name_file(256.f, {{1.f, {{{std::nanf(""), 0}}}}})),
            "invalid name file coordinate!");
}
