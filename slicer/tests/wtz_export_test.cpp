// The wtz slice file written from hand-built layers.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "img_fixture.h"
#include "thumbnail_bytes.h"
#include "layer_fixture.h"
#include "polygon_test_shapes.h"
#include "profile_fixture.h"
#include "test_dir.h"
#include "wtz_fixture.h"
#include "zrslicer/disk_file.h"
#include "zrslicer/export_wtz.h"
#include "zrslicer/ref_parser.h"

namespace zrslicer {
namespace {

using namespace layers;
using shapes::centred;
using shapes::square;

// Serialises a profile through RefParser so that two records can be compared as text.
std::string saved(const ref_config_t& ref) {
  std::ostringstream out;
  RefParser().save(out, ref);
  return out.str();
}

// One raft layer of a 40 mm square and two layers of a 10 mm cube under a
// profile section drawn at two grey levels on the plain pixel grid, then a
// layer holding only a support, which is not exported.
slice_data_t raft_cube_profile() {
  slice_data_t data;
  data.config.printMode = print_mode_t::ref;
  data.ref = profile_of(profile_json({profile_section("clip", 0, 99)}));
  ref_image_t& image = data.ref.sections[0]->image;
  image.xyAliasing = false;
  image.adjustX = image.adjustY = 100.0;
  // Coordinates and thicknesses count 0.001 mm: 40 × 40 × 0.1 mm gives 160 mm³ of raft. With 2 × 5
  // mm³ of cube that makes 170 mm³, which the print information test expects as 0.17.
  data.raftLayers.push_back(layer(100, {volume(volume_type_t::raft, {part({centred(40000)})})}));
  for (int i = 0; i < 2; ++i) data.layers.push_back(model_layer(50, {centred(10000)}));
  data.layers.push_back(layer(50, {volume(volume_type_t::postSupport, {part({square(20000, 0, 1000)})})}));
  // Runs after the last push_back, since it sets the section pointer only on layers already in the
  // two lists.
  govern_layers(data);
  return data;
}

// The image has 1920 × 1080 pixels for 192 × 120 mm, so 10 pixels per mm across and 9 down. Around
// the centre (960, 540) the 40 mm raft must fill 400 × 360 pixels and the 10 mm cube 100 × 90.
TEST(WtzExport, HeaderSectionsTableAndLayerImages) {
  slice_data_t data = raft_cube_profile();
  const std::string file = wtz_of(data, png_thumbnail("small"), png_thumbnail("normal!"));
  const wtz_file_t w = read_wtz(file);
  EXPECT_EQ(w.layers, 3u);
  EXPECT_EQ(w.width, 1920u);
  EXPECT_EQ(w.height, 1080u);
  EXPECT_EQ(w.flip, 0u);
  EXPECT_EQ(w.sizeX, 192.f);
  EXPECT_EQ(w.sizeY, 120.f);
  // A thumbnail here is 8 signature bytes plus its text: 8 + 5 = 13 and 8 + 7 = 15. The two fill
  // 28 bytes after the 348-byte header, so the next section starts at 376.
  EXPECT_EQ(w.smallSize, 13u);
  EXPECT_EQ(w.normalSize, 15u);
  EXPECT_EQ(file.substr(348, 28), png_thumbnail("small") + png_thumbnail("normal!"));
  EXPECT_EQ(w.infoOffset, 376u);

  // 160 mm³ of raft and 2 × 5 mm³ of cube; the support layer is not counted.
  EXPECT_EQ(w.info, ExportWtz::print_info_text(0.17f));
  // The embedded profile reads back to the record the run used.
  EXPECT_EQ(w.profile, saved(data.ref));
  // Loading the embedded text and saving it again must give the same text, so the round trip loses
  // nothing.
  EXPECT_EQ(saved(profile_of(w.profile)), w.profile);

  ASSERT_EQ(w.entries.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    decoded_record_t record;
    // decode_record returns an error text; an empty one means the record was decoded.
    ASSERT_EQ(decode_record(file, std::size_t(w.entries[i].first), w.entries[i].second, record), "");
    const QImage image = image_of(record.pixels, 1920, 1080);
    ASSERT_FALSE(image.isNull());
    // Raft layers are written before model layers, so entry 0 is the raft.
    if (i == 0)
      EXPECT_EQ(count_off_block(image, 760, 360, 1160, 720), 0);
    else
      EXPECT_EQ(count_off_block(image, 910, 495, 1010, 585), 0);
  }
}

TEST(WtzExport, TheSectionsGreyLevelAndAdjustmentsDrawTheLayers) {
  slice_data_t data = raft_cube_profile();
  // The layers point at this section object, so changes made here reach them without another
  // govern_layers call.
  ref_image_t& image = data.ref.sections[0]->image;
  image.xyAliasing = true;
  image.grayLevel = 4;
  // Halves the cube's 100 pixels to 50, columns 935 to 985; the rows stay 495 to 585.
  image.adjustX = 50.0;
  const std::string file = wtz_of(data);
  const wtz_file_t w = read_wtz(file);
  ASSERT_EQ(w.entries.size(), 3u);
  decoded_record_t record;
  ASSERT_EQ(decode_record(file, std::size_t(w.entries[1].first), w.entries[1].second, record), "");
  const QImage layer = image_of(record.pixels, 1920, 1080);
  ASSERT_FALSE(layer.isNull());
  // Half as wide, and only the four levels, the smoothed edges included.
  long other = 0;
  for (int y = 0; y < 1080; ++y)
    for (int x = 0; x < 1920; ++x) {
      const int v = layer.constScanLine(y)[x];
      // Four even levels from 0 to 255 lie 255 / 3 = 85 apart.
      other += v != 0 && v != 85 && v != 170 && v != 255;
    }
  EXPECT_EQ(other, 0);
  // Smoothing may leave edge pixels off full white, so as many pixels as the outline of the 50 ×
  // 90 block is long, 280, may differ.
  EXPECT_LE(count_off_block(layer, 935, 495, 985, 585), 2 * (50 + 90));
  EXPECT_EQ(layer.constScanLine(540)[960], 255);
  // Column 925 lies inside the unscaled block (910 to 1010) but outside the narrowed one, so it is
  // black only when adjustX took effect.
  EXPECT_EQ(layer.constScanLine(540)[925], 0);
}

TEST(WtzExport, FlipSwapsTheImageSize) {
  slice_data_t data = raft_cube_profile();
  data.config.poly2img.flipXy = true;
  const std::string file = wtz_of(data);
  const wtz_file_t w = read_wtz(file);
  EXPECT_EQ(w.flip, 1u);
  EXPECT_EQ(w.width, 1080u);
  EXPECT_EQ(w.height, 1920u);
  decoded_record_t record;
  ASSERT_EQ(decode_record(file, std::size_t(w.entries[1].first), w.entries[1].second, record), "");
  // The cube's block with x and y exchanged: columns 495 to 585, rows 910 to 1010.
  EXPECT_EQ(count_off_block(image_of(record.pixels, 1080, 1920), 495, 910, 585, 1010), 0);
}

TEST(WtzExport, SignatureOnlyThumbnailsAndNoLayers) {
  slice_data_t data = raft_cube_profile();
  data.raftLayers.clear();
  // Removes the two cube layers but keeps the support-only one, so a count of 0 shows that this
  // layer is skipped, not that the list was empty.
  data.layers.erase(data.layers.begin(), data.layers.begin() + 2);
  const std::string file = wtz_of(data, png_thumbnail(""), png_thumbnail(""));
  const wtz_file_t w = read_wtz(file);
  EXPECT_EQ(w.layers, 0u);
  EXPECT_EQ(w.tableSize, 0u);
  // Each thumbnail is just its 8 signature bytes: 348 + 8 = 356, then 356 + 8 = 364.
  EXPECT_EQ(w.normalOffset, 356u);
  EXPECT_EQ(w.infoOffset, 364u);
  EXPECT_EQ(w.info, ExportWtz::print_info_text(0.f));
  EXPECT_EQ(w.tableOffset, w.profileOffset + w.profileSize);
  EXPECT_EQ(file.size(), w.tableOffset);
}

TEST(WtzExport, PrintInformationIsIndentedJson) {
  EXPECT_EQ(ExportWtz::print_info_text(2.5f), "{\n    \"printVolume\": 2.5\n}\n");
}

// Layouts of files beyond 2 and 4 GiB keep their offsets; sizes that do not
// fit their 32-bit fields are refused rather than cut.
TEST(WtzExport, LargeFilesKeepTheirOffsetsOrAreRefused) {
  slice_data_t data = raft_cube_profile();
  TestDir dir;
  opt_data_t options;
  options.smallThumb = std::make_shared<DiskFile>(dir.write("small.png", png_thumbnail("s")));
  options.normalThumb = std::make_shared<DiskFile>(dir.write("normal.png", png_thumbnail("n")));
  options.wtz = std::make_shared<DiskFile>(dir.file("out.wtz"));
  ExportWtz writer(options);
  writer.init_vals(data.config);

  wtz_layout_t layout;
  // Each thumbnail size fits an unsigned 32-bit field, but the offsets behind them do not: 348 +
  // 3000000000 + 4000000000 = 7000000348.
  layout.smallThumbSize = 3000000000u;
  layout.normalThumbSize = 4000000000u;
  layout.printInfoSize = 30;
  layout.profileSize = 2000;
  layout.layerCount = 5;
  const ExportWtz::header_t head = writer.make_header(layout);
  const LeReader r(std::string(head.begin(), head.end()));
  EXPECT_EQ(r.u64(300), 3000000348u);
  EXPECT_EQ(r.u64(312), 7000000348u);
  EXPECT_EQ(r.u64(324), 7000000378u);
  EXPECT_EQ(r.u64(336), 7000002378u);
  EXPECT_EQ(r.u32(344), 60u);

  // The first record ends exactly at 4 GiB, 0xfffffff0 + 16 = 0x100000000, so the second offset is
  // the first to need more than 32 bits.
  const std::vector<uint8_t> table = ExportWtz::make_layer_table(0xfffffff0u, {16, 100, 4});
  const LeReader t(std::string(table.begin(), table.end()));
  EXPECT_EQ(t.u64(0), 0xfffffff0u);
  EXPECT_EQ(t.u64(12), 0x100000000u);
  EXPECT_EQ(t.u64(24), 0x100000000u + 100);
  // An entry is an 8-byte offset and a 4-byte size, so the third starts at 24 and has its size at
  // 32.
  EXPECT_EQ(t.u32(32), 4u);

  const struct {
    const char* what;
    uint64_t wtz_layout_t::*field;
    uint64_t value;
    const char* message;
  } refused[] = {
      {"small thumbnail", &wtz_layout_t::smallThumbSize, 0x100000000u, "small thumbnail too large for a wtz file."},
      {"normal thumbnail", &wtz_layout_t::normalThumbSize, 0x100000000u, "normal thumbnail too large for a wtz file."},
      {"layer table", &wtz_layout_t::layerCount, 0x20000000u, "layer table too large for a wtz file."},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.what);
    wtz_layout_t big;
    // Sets only the row's field. The layer count itself would fit 32 bits, but 0x20000000 × 12 =
    // 0x180000000 table bytes do not.
    big.*c.field = c.value;
    try {
      writer.make_header(big);
      ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
  try {
    ExportWtz::make_layer_table(0, {0x100000000u});
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "layer image too large for a wtz file.");
  }
}

TEST(WtzExport, AMissingThumbnailStopsBeforeTheOutputIsOpened) {
  TestDir dir;
  const std::string earlier = dir.write("out.wtz", "earlier");
  opt_data_t options;
  options.smallThumb = std::make_shared<DiskFile>(dir.file("missing.png"));
  options.normalThumb = std::make_shared<DiskFile>(dir.write("normal.png", png_thumbnail("n")));
  options.wtz = std::make_shared<DiskFile>(earlier);
  try {
    // The constructor itself must throw, before do_export is reached.
    ExportWtz writer(options);
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "fail to open file " + dir.file("missing.png"));
  }
  // The listing shows that no extra file was left behind, and the content below that the earlier
  // output was not truncated.
  EXPECT_EQ(dir.listing(), "normal.png\nout.wtz\n");
  EXPECT_EQ(read_file(earlier), "earlier");
}

}  // namespace
}  // namespace zrslicer
