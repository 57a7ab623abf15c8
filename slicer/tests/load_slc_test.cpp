/*
 * Checks the SLC loader on files built in memory: the header text, the scaling to millimetres, the
 * layers with their contours, and the bounding box in micrometres. Refused files are compared by
 * their exact message, so the tests also fix which check fires for which damage. Several cases
 * patch a good file at fixed offsets, which hold for the writer's 35-byte header and move with any
 * change to it.
 */
#include "zrslicer/slc_loader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "load_error.h"
#include "load_files.h"

using namespace zrslicer;

namespace {

const std::string k_writerHeader = "-SLCVER 2.0 -UNIT MM -TYPE PART \r\n\x1a";
const slc_layer_t k_square = {{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}};
const slc_layer_t k_twoRings = {{{-1, -1}, {-2, -1}, {-1.5f, -2}, {-1, -1}},
                                {{3, 3}, {4, 3}, {4, 4.25f}, {3, 3}}};

SlcData load_bytes(const std::string& bytes) { return SlcLoader::load(memory_file(bytes)); }

std::string load_error(const std::string& bytes) {
  return error_of([&] { load_bytes(bytes); });
}

// Lists x and y in turn, so that a whole contour compares with a plain vector of floats.
std::vector<float> flat(const SlcData::contour_t& c) {
  std::vector<float> out;
  for (const auto& p : c) {
    out.push_back(p.x);
    out.push_back(p.y);
  }
  return out;
}

}  // namespace

TEST(LoadSlc, ReadsTheWritersLayoutInMillimetres) {
  // The last layer is empty: its count of 0 must give an empty layer and must not end the list.
  const std::string bytes = slc_file(0.5f, 0.1f, {k_square, k_twoRings, {}});
  // The writer's header puts the first layer at offset 308.
  ASSERT_EQ(bytes.substr(0, 35), k_writerHeader);
  const SlcData data = load_bytes(bytes);
  EXPECT_EQ(data.firstZ, 0.5f);
  EXPECT_EQ(data.thickness, 0.1f);
  ASSERT_EQ(data.layers.size(), 3u);
  ASSERT_EQ(data.layers[0].size(), 1u);
  // The closing point stays.
  EXPECT_EQ(flat(data.layers[0][0]), std::vector<float>({0, 0, 10, 0, 10, 10, 0, 10, 0, 0}));
  ASSERT_EQ(data.layers[1].size(), 2u);
  EXPECT_EQ(flat(data.layers[1][1]), std::vector<float>({3, 3, 4, 3, 4, 4.25f, 3, 3}));
  EXPECT_TRUE(data.layers[2].empty());
}

// A value is the text between two single spaces. Two spaces after -UNIT leave an empty value
// there, and PART directly before a carriage return is read with it and no longer matches, so the
// writer's space in that place matters. A bare line feed ends the line and does not become part of
// the value.
TEST(LoadSlc, HeaderIsSplitAtEverySingleSpace) {
  const struct {
    const char* what;
    std::string header;
    const char* message;  // "" when accepted
  } cases[] = {
      {"as the writer writes it", k_writerHeader, ""},
      {"support type, other keywords", "-SLCVER 2.0 -EXTENTS 1,2,3 -TYPE SUPPORT -UNIT MM \r\n\x1a", ""},
      {"plain line feed", "-SLCVER 2.0 -UNIT MM -TYPE PART\n\x1a", ""},
      {"no unit", "-SLCVER 2.0 -TYPE PART \r\n\x1a", ""},
      {"type followed by the carriage return", "-SLCVER 2.0 -UNIT MM -TYPE PART\r\n\x1a",
       "invalid slc TYPE!"},
      {"two spaces before the unit", "-SLCVER 2.0 -UNIT  MM -TYPE PART \r\n\x1a",
       "invalid slc UNIT!"},
      {"unit in lower case", "-SLCVER 2.0 -UNIT mm -TYPE PART \r\n\x1a", "invalid slc UNIT!"},
      {"unknown type", "-SLCVER 2.0 -UNIT MM -TYPE BASE \r\n\x1a", "invalid slc TYPE!"},
      {"other version", "-SLCVER 2.1 -UNIT MM -TYPE PART \r\n\x1a", "invalid slc SLCVER!"},
      {"one token", "-SLCVER\n\x1a", "invalid slc header!"},
      {"only spaces", "    \n\x1a", "invalid slc header!"},
      {"no control-Z", "-SLCVER 2.0 -UNIT MM -TYPE PART \r\n ", "invalid slc header termination!"},
      {"no line feed", "-SLCVER 2.0 -UNIT MM -TYPE PART", "invalid slc header termination!"},
      {"line too long", "-SLCVER 2.0 " + std::string(2100, 'x') + "\n\x1a",
       "invalid slc header termination!"},
  };
  // The same valid square follows each header, so the header alone decides the message.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(load_error(slc_file_with_header(c.header, 0, 0.1f, {k_square})), c.message);
  }
}

TEST(LoadSlc, InchFilesAreScaledToMillimetres) {
  const SlcData data = load_bytes(slc_file_with_header(
      "-SLCVER 2.0 -UNIT INCH -TYPE PART \r\n\x1a", 0.1f, 0.004f, {k_square}));
  // The exact checks repeat the float product, and the one with a tolerance ties it to the true
  // 0.1016. The square's 10 inches become 254.
  EXPECT_EQ(data.firstZ, 0.1f * 25.4f);
  EXPECT_EQ(data.thickness, 0.004f * 25.4f);
  EXPECT_NEAR(data.thickness, 0.1016, 1e-6);
  EXPECT_EQ(flat(data.layers[0][0]),
            std::vector<float>({0, 0, 254, 0, 254, 254, 0, 254, 0, 0}));
}

TEST(LoadSlc, EndMarkerFirstGivesNoLayers) {
  const SlcData data = load_bytes(slc_file(1.f, 0.2f, {}));
  EXPECT_TRUE(data.layers.empty());
  // No point has widened the box in x and y, so min stays above max there, the mark of an empty
  // box. In z it runs from 1 mm to 1 mm plus zero layers.
  const AABB3i box = data.calcAabb();
  EXPECT_GT(box.minX, box.maxX);
  EXPECT_GT(box.minY, box.maxY);
  EXPECT_EQ(box.minZ, 1000);
  EXPECT_EQ(box.maxZ, 1000);
}

TEST(LoadSlc, BoxTruncatesWithoutBias) {
  const slc_layer_t layer = {{{-0.0009f, 0.0009f}, {1.2345f, -2.5f}, {-0.0009f, 0.0009f}}};
  const SlcData data = load_bytes(slc_file(0.25f, 0.1f, {layer, layer, layer}));
  // -0.0009 mm is -0.9 micrometres and becomes 0; 1.2345 mm becomes 1234. The top is the first z
  // plus three layers of 0.1, about 550; the test repeats the float expression because its
  // rounding can decide the last unit.
  const AABB3i box = data.calcAabb();
  EXPECT_EQ(std::vector<int32_t>({box.minX, box.minY, box.minZ, box.maxX, box.maxY, box.maxZ}),
            std::vector<int32_t>({0, -2500, 250, 1234, 0,
                                  static_cast<int32_t>((0.25f + 3.f * 0.1f) * 1000.f)}));
}

TEST(LoadSlc, UnsupportedContentIsRefused) {
  const std::string good = slc_file(0, 0.1f, {k_square});
  // Overwrites bytes in place, so the file keeps its length and the other offsets still hold.
  auto patched = [&](size_t offset, const std::string& bytes) {
    std::string b = good;
    b.replace(offset, bytes.size(), bytes);
    return b;
  };
  auto f32 = [](float v) { return LeBytes().f32(v).bytes; };
  auto u32 = [](uint32_t v) { return LeBytes().u32(v).bytes; };
  // Offsets in the writer's layout: table size 291, entry 292..307,
  // first layer 308 (z, count), first boundary 316 (vertices, gaps).
  const struct {
    const char* what;
    std::string bytes;
    const char* message;
  } cases[] = {
      {"two sampling table entries", patched(291, "\x02"), "unsupported slc Sampling Table Size!"},
      {"line width compensation", patched(300, f32(0.1f)),
       "unsupported slc Line Width Compensation!"},
      {"line width compensation of NaN", patched(300, f32(std::nanf(""))),
       "unsupported slc Line Width Compensation!"},
      {"a gap", patched(320, u32(1)), "unsupported slc Number of Gaps!"},
      {"a boundary without vertices",
       slc_file(0, 0.1f, std::vector<slc_layer_t>{slc_layer_t{slc_contour_t{}}}),
       "invalid slc boundary without vertices!"},
      {"boundary count beyond the file", patched(312, u32(0x7fffffffu)), "truncated slc file!"},
      {"vertex count beyond the file", patched(316, u32(0xfffffff0u)), "truncated slc file!"},
      {"zero thickness", patched(296, f32(0)), "invalid slc layer thickness!"},
      {"negative thickness", patched(296, f32(-0.1f)), "invalid slc layer thickness!"},
      {"coordinate beyond the micrometre range", slc_file(0, 0.1f, {{{{3e6f, 0}, {0, 0}}}}),
       "invalid slc coordinate!"},
      {"coordinate that is no number", slc_file(0, 0.1f, {{{{std::nanf(""), 0}, {0, 0}}}}),
       "invalid slc coordinate!"},
  };
  // NaN is neither above nor below 0, so a pair of range tests would let it through as a
  // compensation of zero. 0xfffffff0 vertices of 8 bytes do not fit in 32 bits, so that size needs
  // a wider type.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Held outside the lambda so that its closes can be read after the throw.
    auto file = memory_file(c.bytes);
    EXPECT_EQ(error_of([&] { SlcLoader::load(file); }), c.message);
    EXPECT_EQ(file->closes, 1);
  }
}

TEST(LoadSlc, EveryCutShortFileIsRefused) {
  const std::string good = slc_file(0, 0.1f, {k_square, k_twoRings});
  ASSERT_EQ(load_error(good), "");
  // The cuts include the one just before the end marker: all layers are there, and the file is
  // refused all the same.
  for (size_t n = 0; n < good.size(); ++n) {
    const std::string message = load_error(good.substr(0, n));
    if (n <= 35)
      EXPECT_NE(message, "") << n;  // the header itself is incomplete
    else
      EXPECT_EQ(message, "truncated slc file!") << n;
  }
}
