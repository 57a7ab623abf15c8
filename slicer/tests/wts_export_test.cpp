// The wts slice file written from hand-built layers.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "img_fixture.h"
#include "thumbnail_bytes.h"
#include "layer_fixture.h"
#include "polygon_test_shapes.h"
#include "test_dir.h"
#include "wts_fixture.h"
#include "zrslicer/disk_file.h"
#include "zrslicer/export_wts.h"

namespace zrslicer {
namespace {

using namespace layers;
using shapes::centred;
using shapes::square;

// Two raft layers of a 40 mm square, two layers of a 10 mm cube, then a
// layer holding only a 1 mm support, which is not exported.
slice_data_t raft_cube_support() {
  // Coordinates and layer heights are in micrometres, so 40000 is 40 mm and the raft layers are
  // 0.1 mm high. The five layers are 100, 100, 50, 50 and 50 high.
  slice_data_t data;
  data.config.poly2img.grayLevel = 2;
  for (int i = 0; i < 2; ++i)
    data.raftLayers.push_back(layer(100, {volume(volume_type_t::raft, {part({centred(40000)})})}));
  for (int i = 0; i < 2; ++i) data.layers.push_back(model_layer(50, {centred(10000)}));
  // The support spans 20 to 21 mm in x, outside the cube. Although the layer is not exported, it
  // still counts towards the print range and the volume in the general data.
  data.layers.push_back(layer(50, {volume(volume_type_t::general),
                                   volume(volume_type_t::postSupport, {part({square(20000, 0, 1000)})})}));
  return data;
}

TEST(WtsExport, HeaderThumbnailsTableAndLayerImages) {
  slice_data_t data = raft_cube_support();
  const std::string file = wts_of(data, png_thumbnail("small"), png_thumbnail("normal!"));
  // Two raft layers and two cube layers make four; the layer that holds only a support gets no
  // table entry.
  const wts_file_t w = read_wts(file, 4);
  EXPECT_EQ(w.smallSize, 13u);
  EXPECT_EQ(w.normalSize, 15u);
  // The thumbnails start at 144 and take 13 + 15 bytes, which gives 172. The general block of 436
  // bytes then puts the table at 608.
  EXPECT_EQ(w.generalOffset, 172u);
  EXPECT_EQ(w.tableOffset, 608u);
  EXPECT_EQ(file.substr(144, 28), png_thumbnail("small") + png_thumbnail("normal!"));
  ASSERT_EQ(w.entries.size(), 4u);
  // The first record follows the four table entries of 80 bytes each, at 928.
  EXPECT_EQ(w.entries[0].offset, 608u + 4 * 80);

  // 0.1 mm per pixel across, 1/9 mm down, centred on pixel corner (960, 540).
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const QImage image = wts_layer_image(file, w.entries[i], 1920, 1080);
    // The raft comes first in the table. Its 40 mm cover 400 columns, 760 to 1160, and 360 rows,
    // 360 to 720; the cube's 10 mm cover 100 columns and 90 rows.
    if (i < 2)
      EXPECT_EQ(count_off_block(image, 760, 360, 1160, 720), 0);
    else
      EXPECT_EQ(count_off_block(image, 910, 495, 1010, 585), 0);
  }
}

TEST(WtsExport, GeneralDataFieldsAndTheirFill) {
  slice_data_t data = raft_cube_support();
  data.config.layerHeight = 0.05f;
  data.config.dlpBaseParam.attachTime = 2.345f;  // 234.5 hundredths
  data.config.dlpBaseParam.baseTime = 8.125f;
  data.config.dlpBaseParam.attachLayerCnt = 3;
  data.config.dlpBaseParam.gradualTimeLayerCnt = 7;
  const std::string file = wts_of(data, png_thumbnail("s"), png_thumbnail("n"), "Resin A");
  const LeReader r(file);
  const std::size_t g = read_wts(file, 4).generalOffset;
  EXPECT_EQ(r.u32(g + 0), 1920u);
  EXPECT_EQ(r.u32(g + 4), 1080u);
  // The print range covers every layer, the support above the model too.
  const float range[6] = {-20.f, -20.f, 0.f, 21.f, 20.f, 0.1f + 0.1f + 0.05f + 0.05f + 0.05f};
  // The largest x of 21 comes from the support square. The last value is the sum of all five layer
  // heights, 0.35 mm, and not just of the four exported layers.
  for (int k = 0; k < 6; ++k) EXPECT_FLOAT_EQ(r.f32(g + 8 + 4 * std::size_t(k)), range[k]) << k;
  EXPECT_EQ(r.f32(g + 32), 192.f);
  EXPECT_EQ(r.f32(g + 36), 120.f);
  EXPECT_EQ(r.f32(g + 40), 200.f);
  EXPECT_EQ(r.f32(g + 44), 1.f);
  EXPECT_EQ(r.f32(g + 48), 1.f);
  // The seven bytes of the name are padded with 248 zeros to fill the field of 255.
  EXPECT_EQ(r.str(g + 52, 255), "Resin A" + std::string(248, '\0'));
  // 2 × 160 mm³ of raft, 2 × 5 mm³ of cube and 0.05 mm³ of support.
  EXPECT_FLOAT_EQ(r.f32(g + 308), 0.33005f);
  EXPECT_EQ(r.u32(g + 312), 0u);
  EXPECT_EQ(r.f32(g + 336), 0.05f);
  EXPECT_EQ(r.u16(g + 344), 235u);  // the half goes away from zero
  EXPECT_EQ(r.i32(g + 348), 3);
  EXPECT_EQ(r.i32(g + 352), 7);
  // Counts the exported layers only, unlike the print range above.
  EXPECT_EQ(r.i32(g + 356), 4);
  // 8.125 is exact in binary, so this is a true half: 812.5 becomes 813.
  EXPECT_EQ(r.u16(g + 404), 813u);
  EXPECT_EQ(r.u16(g + 416), 0u);
  // The bytes between the known fields must be filled with 0xff. Each pair is a half-open range
  // from the start of the block, so {316, 336} stands for 20 bytes.
  for (const auto& range : {std::pair<int, int>{307, 308}, {316, 336}, {340, 344}, {346, 348}, {360, 404},
                            {406, 416}, {418, 436}})
    EXPECT_EQ(r.str(g + std::size_t(range.first), std::size_t(range.second - range.first)),
              std::string(std::size_t(range.second - range.first), '\xff'))
        << range.first;
}

TEST(WtsExport, MaterialNameIsCutAt255BytesWithoutTerminator) {
  // A name of 254 bytes is the longest that still leaves room for a zero. Adding the character
  // '\0' appends one real byte, where adding the literal "\0" would append none.
  const struct {
    std::string name;
    std::string field;
  } cases[] = {
      {std::string(254, 'a'), std::string(254, 'a') + '\0'},
      {std::string(255, 'b'), std::string(255, 'b')},
      {std::string(300, 'c'), std::string(255, 'c')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name.size());
    slice_data_t data = raft_cube_support();
    const std::string file = wts_of(data, png_thumbnail(""), png_thumbnail(""), c.name);
    const LeReader r(file);
    const std::size_t g = read_wts(file, 4).generalOffset;
    EXPECT_EQ(r.str(g + 52, 255), c.field);
    // Byte 307 lies directly behind the name field, which ends at 306. If it is still 0xff,
    // neither a terminator nor the rest of a long name ran over the end.
    EXPECT_EQ(r.u8(g + 307), 0xffu);
  }
}

TEST(WtsExport, FlipSwapsTheImageSize) {
  slice_data_t data = raft_cube_support();
  data.config.poly2img.flipXy = true;
  const std::string file = wts_of(data);
  const wts_file_t w = read_wts(file, 4);
  const LeReader r(file);
  EXPECT_EQ(r.u32(w.generalOffset), 1080u);
  EXPECT_EQ(r.u32(w.generalOffset + 4), 1920u);
  // +X on the platform runs up the image.
  EXPECT_EQ(count_off_block(wts_layer_image(file, w.entries[2], 1080, 1920), 495, 910, 585, 1010), 0);
}

TEST(WtsExport, SignatureOnlyThumbnailsAndNoLayers) {
  slice_data_t data;
  // The only layer holds nothing but a support, so no layer is exported.
  data.layers.push_back(layer(50, {volume(volume_type_t::postSupport, {part({centred(1000)})})}));
  const std::string file = wts_of(data, png_thumbnail(""), png_thumbnail(""));
  const wts_file_t w = read_wts(file, 0);
  EXPECT_EQ(w.smallSize, 8u);
  // Each thumbnail is just its eight signature bytes: 144 + 8 = 152, then 160, and 436 more give
  // 596. With no entries and no records the file ends where the table would start.
  EXPECT_EQ(w.normalOffset, 152u);
  EXPECT_EQ(w.generalOffset, 160u);
  EXPECT_EQ(w.tableOffset, 596u);
  EXPECT_EQ(file.size(), 596u);
}

TEST(WtsExport, AMissingThumbnailStopsBeforeTheOutputIsOpened) {
  for (const bool given : {true, false}) {
    SCOPED_TRACE(given ? "file missing" : "option missing");
    TestDir dir;
    const std::string earlier = dir.write("out.wts", "earlier");
    opt_data_t options;
    options.smallThumb = std::make_shared<DiskFile>(dir.write("small.png", png_thumbnail("s")));
    // In the second round the option stays unset, which must give a different message from a path
    // that does not exist.
    if (given) options.normalThumb = std::make_shared<DiskFile>(dir.file("missing.png"));
    options.wts = std::make_shared<DiskFile>(earlier);
    try {
      ExportWts writer(options);
      // The constructor itself has to throw. Getting here means the missing thumbnail was
      // accepted.
      ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()),
                given ? "fail to open file " + dir.file("missing.png") : std::string("not specify thumbnail file."));
    }
    // Neither missing.png nor any other file may have been created, and the earlier output must
    // keep its content.
    EXPECT_EQ(dir.listing(), "out.wts\nsmall.png\n");
    EXPECT_EQ(read_file(earlier), "earlier");
  }
}

}  // namespace
}  // namespace zrslicer
