// Layer images: raster parameters, grey levels, run-length code and the
// record the binary slice files store.
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <sstream>
#include <thread>
#include <stdexcept>
#include <string>
#include <vector>

#include "img_fixture.h"
#include "layer_fixture.h"
#include "polygon_test_shapes.h"

namespace zrslicer {
namespace {

using shapes::rect;

std::vector<uint8_t> rle_of(const std::vector<uint8_t>& bytes) {
  std::vector<uint8_t> out;
  out.resize(ExportBaseImg::rle_compress(bytes.data(), bytes.size(), out));
  return out;
}

std::vector<uint8_t> runs(std::initializer_list<std::pair<int, int>> values) {
  std::vector<uint8_t> bytes;
  for (const auto& v : values) bytes.insert(bytes.end(), std::size_t(v.second), uint8_t(v.first));
  return bytes;
}

TEST(ImgEncode, RunLengthCode) {
  const struct {
    const char* what;
    std::vector<uint8_t> input;
    std::vector<uint8_t> code;
  } cases[] = {
      {"nothing", {}, {}},
      {"one byte", {7}, {7, 0}},
      {"300 equal bytes", runs({{9, 300}}), {9, 255, 9, 43}},
      {"exactly 256", runs({{0, 256}}), {0, 255}},
      {"257", runs({{0, 257}}), {0, 255, 0, 0}},
      {"changes", runs({{1, 3}, {2, 1}, {1, 2}}), {1, 2, 2, 0, 1, 1}},
      // The word-wise scan must stop at a change inside a word.
      {"change after 13", runs({{255, 13}, {254, 20}}), {255, 12, 254, 19}},
      {"alternating", {0, 255, 0, 255}, {0, 0, 255, 0, 0, 0, 255, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(rle_of(c.input), c.code);
  }
  // Every run length up to past the longest record, after every offset
  // into a word and before a change anywhere in the next word, against
  // the code byte by byte.
  auto plain = [](const std::vector<uint8_t>& bytes) {
    std::vector<uint8_t> code;
    for (std::size_t i = 0; i < bytes.size();) {
      std::size_t j = i + 1;
      while (j < bytes.size() && j - i < 256 && bytes[j] == bytes[i]) ++j;
      code.push_back(bytes[i]);
      code.push_back(uint8_t(j - i - 1));
      i = j;
    }
    return code;
  };
  for (int lead = 0; lead < 9; ++lead)
    for (int length = 1; length <= 270; ++length)
      for (int tail : {0, 1, 7, 9}) {
        std::vector<uint8_t> bytes = runs({{3, lead}, {200, length}, {201, 1}, {200, tail}});
        ASSERT_EQ(rle_of(bytes), plain(bytes)) << lead << " " << length << " " << tail;
      }
  // A buffer already in use is written over from its front and kept.
  std::vector<uint8_t> reused(100000, 0xab);
  EXPECT_EQ(ExportBaseImg::rle_compress(runs({{5, 600}}).data(), 600, reused), 6u);
  EXPECT_EQ(std::vector<uint8_t>(reused.begin(), reused.begin() + 6), (std::vector<uint8_t>{5, 255, 5, 255, 5, 87}));
}

// Code read only inside a box of an image zero outside it: the code of the
// whole image, for boxes at its edges, of one byte, empty, beyond it, and
// runs crossing into and out of the box in every way.
TEST(ImgEncode, RunLengthCodeWithinABox) {
  std::mt19937 random(11);
  const struct {
    int rowBytes, rows;
    pixel_box_t box;
  } cases[] = {
      {40, 30, {5, 3, 31, 20}},     {40, 30, {0, 0, 40, 30}},    {40, 30, {0, 0, 1, 1}},
      {40, 30, {39, 29, 40, 30}},   {40, 30, {7, 9, 7, 20}},     {40, 30, {7, 9, 8, 9}},
      {40, 30, {-5, -5, 100, 100}}, {40, 30, {12, 0, 13, 30}},   {600, 8, {300, 2, 590, 6}},
      {600, 8, {0, 3, 600, 4}},     {300, 12, {1, 1, 299, 11}},  {1000, 5, {250, 0, 260, 5}},
      {9, 700, {0, 100, 9, 650}},   {9, 700, {4, 300, 5, 301}},  {64, 64, {8, 8, 56, 56}},
  };
  for (const auto& c : cases) {
    for (int fill = 0; fill < 4; ++fill) {
      SCOPED_TRACE(testing::Message() << c.rowBytes << "x" << c.rows << " box " << c.box.col0 << "," << c.box.row0
                                      << "-" << c.box.col1 << "," << c.box.row1 << " fill " << fill);
      // Inside the box: all white, all black, long runs of few values, or
      // noise; outside it zero.
      std::vector<uint8_t> bytes(std::size_t(c.rowBytes) * std::size_t(c.rows), 0);
      uint8_t value = 255;
      for (int r = std::max(0, c.box.row0); r < std::min(c.rows, c.box.row1); ++r)
        for (int x = std::max(0, c.box.col0); x < std::min(c.rowBytes, c.box.col1); ++x) {
          if (fill == 2 && random() % 97 == 0) value = uint8_t(random() % 3 * 127);
          bytes[std::size_t(r) * std::size_t(c.rowBytes) + std::size_t(x)] =
              fill == 0 ? 255 : fill == 1 ? 0 : fill == 2 ? value : uint8_t(random() % 4 == 0 ? random() : 0);
        }
      std::vector<uint8_t> boxed(3, 0xcd);
      boxed.resize(ExportBaseImg::rle_compress(bytes.data(), bytes.size(), std::size_t(c.rowBytes), c.box, boxed));
      ASSERT_EQ(boxed, rle_of(bytes));
    }
  }
}

TEST(ImgEncode, GreyLevelRemap) {
  QImage image(256, 1, QImage::Format_Grayscale8);
  auto remapped = [&](int level) {
    for (int v = 0; v < 256; ++v) image.scanLine(0)[v] = uchar(v);
    ExportBaseImg::set_image_gray_level(level, image);
    return std::vector<uint8_t>(image.constScanLine(0), image.constScanLine(0) + 256);
  };
  const std::vector<uint8_t> sixteen = remapped(16);
  for (int v = 0; v < 256; ++v) EXPECT_EQ(sixteen[std::size_t(v)], (v / 16) * 17) << v;
  const std::vector<uint8_t> four = remapped(4);
  for (int v = 0; v < 256; ++v) EXPECT_EQ(four[std::size_t(v)], (v / 64) * 85) << v;
  // A layer's runs of black and white, which are passed over a word at a
  // time, beside grey edges at every offset, with row padding.
  QImage layer(37, 9, QImage::Format_Grayscale8);
  std::vector<uint8_t> expected;
  for (int y = 0; y < layer.height(); ++y) {
    uchar* row = layer.scanLine(y);
    for (int x = 0; x < layer.bytesPerLine(); ++x) {
      const int k = y * layer.bytesPerLine() + x;
      row[x] = uchar(k % 23 < 9 ? 0 : k % 23 < 19 ? 255 : (k * 37) % 256);
      expected.push_back(uint8_t((row[x] / 16) * 17));
    }
  }
  ExportBaseImg::set_image_gray_level(16, layer);
  EXPECT_EQ(std::vector<uint8_t>(layer.constBits(), layer.constBits() + layer.sizeInBytes()), expected);
  // 2 and 256 leave the image alone, as does a level that would divide by 0.
  for (int level : {2, 256, 1, 0}) {
    const std::vector<uint8_t> same = remapped(level);
    for (int v = 0; v < 256; ++v) ASSERT_EQ(same[std::size_t(v)], v) << level;
  }
}

TEST(ImgEncode, RasterParametersFromTheSectionOrTheConfiguration) {
  slicer_config_t config;
  config.poly2img.grayLevel = 8;
  config.poly2img.adjustX = 110.f;
  config.poly2img.adjustY = 90.f;
  TestImgWriter writer;
  writer.init_vals(config);
  ref_section_t aliased;
  aliased.image.xyAliasing = true;
  aliased.image.grayLevel = 16;
  aliased.image.adjustX = 100.5;
  aliased.image.adjustY = 99.5;
  ref_section_t plain = aliased;
  plain.image.xyAliasing = false;

  const struct {
    const char* what;
    const ref_section_t* section;
    int grey;
    float adjustX, adjustY;
  } cases[] = {
      {"no section", nullptr, 8, 110.f, 90.f},
      {"section with xy aliasing", &aliased, 16, 100.5f, 99.5f},
      {"section without xy aliasing", &plain, 2, 100.5f, 99.5f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    int grey = 0;
    float sx = 0, sy = 0;
    writer.get_layer_param(c.section, grey, sx, sy);
    EXPECT_EQ(grey, c.grey);
    EXPECT_EQ(sx, 1920.f / 192.f * (c.adjustX / 100.f) * 0.001f);
    EXPECT_EQ(sy, 1080.f / 120.f * (c.adjustY / 100.f) * 0.001f);
  }
  // The scales stay those of the configured grid under flip.
  config.poly2img.flipXy = true;
  writer.init_vals(config);
  int grey;
  float sx, sy;
  writer.get_layer_param(nullptr, grey, sx, sy);
  EXPECT_EQ(sx, 1920.f / 192.f * 1.1f * 0.001f);
  EXPECT_EQ(writer.image_width(), 1080);
  EXPECT_EQ(writer.image_height(), 1920);
}

// One layer through write_layer_image, decoded again.
QImage encode_and_decode(TestImgWriter& writer, const slice_data_t& data, int index, decoded_record_t& record) {
  std::ostringstream out;
  const int64_t size = writer.write_layer_image(out, data, index);
  const std::string file = out.str();
  EXPECT_EQ(int64_t(file.size()), size);
  EXPECT_EQ(decode_record(file, 0, file.size(), record), "");
  return image_of(record.pixels, writer.image_width(), writer.image_height());
}

TEST(ImgEncode, EmptyLayerIsAllBlack) {
  TestImgWriter writer;
  writer.init_vals(grey_config(256));
  const slice_data_t data = layers_data({{}});
  decoded_record_t record;
  const QImage image = encode_and_decode(writer, data, 0, record);
  // 1920 × 1080 bytes in runs of 256.
  ASSERT_EQ(record.rle.size(), 16200u);
  for (std::size_t i = 0; i < record.rle.size(); i += 2) {
    ASSERT_EQ(record.rle[i], 0) << i;
    ASSERT_EQ(record.rle[i + 1], 255) << i;
  }
  EXPECT_EQ(count_off_block(image, 0, 0, 0, 0), 0);
}

TEST(ImgEncode, CubeLayerAtTwoGreyLevelsIsABlockOnThePixelGrid) {
  // The 10 mm cube as the loader leaves it; 0.1 mm per pixel across and
  // 1/9 mm down, the platform centre on the corner of pixel (960, 540).
  const Polygons cube = {rect(-4999, -4999, 5000, 5000)};
  slice_data_t data = layers_data({cube});
  TestImgWriter writer;
  writer.init_vals(grey_config(2));
  decoded_record_t record;
  const QImage image = encode_and_decode(writer, data, 0, record);
  ASSERT_FALSE(image.isNull());
  // x from 910.01 to 1010 and y from 495.009 to 585: pixel centres decide.
  EXPECT_EQ(count_off_block(image, 910, 495, 1010, 585), 0);

  // Antialiased, only the left column and the top row are partly covered
  // (by 0.99 of a pixel); the other two edges lie on pixel borders.
  writer.init_vals(grey_config(256));
  const QImage smooth = encode_and_decode(writer, data, 0, record);
  EXPECT_EQ(count_off_block(smooth, 910, 495, 1010, 585), 90 + 100 - 1);
  for (int y = 495; y < 585; ++y) EXPECT_GT(smooth.pixelColor(910, y).red(), 240) << y;
  for (int x = 910; x < 1010; ++x) EXPECT_GT(smooth.pixelColor(x, 495).red(), 240) << x;
  EXPECT_LT(smooth.pixelColor(910, 540).red(), 255);
}

TEST(ImgEncode, FlipTurnsTheImage) {
  // A small square at +X: above the image centre once flipped.
  const Polygons square = {rect(20000, -500, 21000, 500)};
  slice_data_t data = layers_data({square});
  TestImgWriter writer;
  writer.init_vals(grey_config(2, true));
  decoded_record_t record;
  const QImage image = encode_and_decode(writer, data, 0, record);
  ASSERT_EQ(image.width(), 1080);
  ASSERT_EQ(image.height(), 1920);
  // x: Y × 0.009 + 540 gives 535.5 to 544.5; y: 1920 - X × 0.01 - 960 gives
  // 750 to 760.
  EXPECT_EQ(count_off_block(image, 536, 750, 545, 760), 0);
}

TEST(ImgEncode, RowPaddingEntersTheStreamAsZero) {
  slicer_config_t config = grey_config(16);
  config.poly2img.pixelX = 1001;  // rows of 1004 bytes
  config.poly2img.sizeX = 100.1f;
  TestImgWriter writer;
  writer.init_vals(config);
  slice_data_t data = layers_data({{rect(-100000, -100000, 100000, 100000)}});
  decoded_record_t record;
  const QImage image = encode_and_decode(writer, data, 0, record);
  ASSERT_EQ(record.pixels.size(), 1004u * 1080u);
  for (int y = 0; y < 1080; ++y) {
    for (int x = 0; x < 1001; ++x) ASSERT_EQ(record.pixels[std::size_t(y) * 1004 + std::size_t(x)], 255) << x << "," << y;
    for (int x = 1001; x < 1004; ++x) ASSERT_EQ(record.pixels[std::size_t(y) * 1004 + std::size_t(x)], 0);
  }
}

TEST(ImgEncode, ImagesBeyondTheRecordLimitsAreRefused) {
  const struct {
    int pixelX, pixelY;
    const char* message;
  } cases[] = {
      {51200, 51200, "layer image too large: 51200 x 51200 pixels."},
      {46341, 46341, "layer image too large: 46341 x 46341 pixels."},
      {0, 1080, "invalid layer image size."},
  };
  for (const auto& c : cases) {
    slicer_config_t config;
    config.poly2img.pixelX = c.pixelX;
    config.poly2img.pixelY = c.pixelY;
    TestImgWriter writer;
    try {
      writer.init_vals(config);
      ADD_FAILURE() << c.pixelX << " x " << c.pixelY << " accepted";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

// The zlib stream a thread keeps from layer to layer gives, image after
// image, the bytes a fresh compress() gives: nothing of an earlier image,
// a larger or a noisier one, carries over.
TEST(ImgEncode, EachImageCompressesAsAFreshStreamDoes) {
  std::mt19937 random(7);
  auto image = [&](int w, int h, int kind) {
    QImage im(w, h, QImage::Format_Grayscale8);
    for (int y = 0; y < h; ++y) {
      uchar* row = im.scanLine(y);
      for (int x = 0; x < im.bytesPerLine(); ++x)
        row[x] = kind == 0 ? 0 : kind == 1 ? uchar(random()) : uchar(((x / 7 + y / 5) % 3) * 120);
    }
    return im;
  };
  const std::vector<QImage> images = {image(640, 480, 1), image(3, 2, 2),   image(1, 1, 0), image(1000, 300, 2),
                                      image(800, 600, 0), image(257, 99, 1), image(640, 480, 1)};
  auto check = [&](const std::vector<QImage>& order, std::vector<std::string>& failures) {
    layer_buffers_t buffers;
    for (std::size_t k = 0; k < order.size(); ++k) {
      ExportBaseImg::compress_image(order[k], buffers);
      std::vector<uint8_t> rle;
      rle.resize(ExportBaseImg::rle_compress(order[k].constBits(), std::size_t(order[k].sizeInBytes()), rle));
      std::vector<uint8_t> fresh(compressBound(uLong(rle.size())));
      uLongf length = uLongf(fresh.size());
      if (compress(fresh.data(), &length, rle.data(), uLong(rle.size())) != Z_OK) failures.push_back("compress");
      fresh.resize(length);
      const std::vector<uint8_t> ours(buffers.compressed.begin(),
                                      buffers.compressed.begin() + std::ptrdiff_t(buffers.compressedLength));
      if (buffers.rleLength != rle.size() || ours != fresh) failures.push_back("image " + std::to_string(k));
    }
  };
  std::vector<std::string> here, there;
  check(images, here);
  // Another thread, its own stream, the images the other way round.
  std::thread other([&] { check(std::vector<QImage>(images.rbegin(), images.rend()), there); });
  other.join();
  EXPECT_TRUE(here.empty()) << here.front();
  EXPECT_TRUE(there.empty()) << there.front();
}

}  // namespace
}  // namespace zrslicer
