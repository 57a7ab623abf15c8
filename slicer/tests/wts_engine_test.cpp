// The engine run from an STL to its wts slice file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_folder.h"
#include "thumbnail_bytes.h"
#include "engine_run.h"
#include "img_fixture.h"
#include "wts_fixture.h"

namespace zrslicer {
namespace {

// Every option is followed directly by its value. The tests below rely on that when they replace a
// value by option name or by index.
const std::vector<std::string> k_wtsArgs = {"-M", "file:cube.stl", "--wts", "out.wts", "--small-thumb",
                                            "small.png", "--normal-thumb", "normal.png"};

// Answers an empty string when the run printed nothing, since back() on an empty vector is
// undefined.
std::string last_line(const std::string& out) {
  const std::vector<std::string> lines = lines_of(out);
  return lines.empty() ? "" : lines.back();
}

TEST(WtsEngine, TenMillimetreCubeAtFiftyMicrometres) {
  EngineFolder folder(
      "layerHeight = 0.05\n[raft]\nenable = false\n[poly2img]\ngrayLevel = 2\n"
      "[dlpBaseParam]\nattachTime = 2.345\nbaseTime = 8\nattachLayerCnt = 3\ngradualTimeLayerCnt = 7\n");
  std::vector<std::string> args = k_wtsArgs;
  args.insert(args.end(), {"--material-name", "Resin A"});
  const engine_result_t r = run_engine(folder.dir.path(), args);
  ASSERT_EQ(r.status, 0) << r.out;
  const std::string file = read_file(folder.dir.file("out.wts"));
  // A 10 mm cube cut every 0.05 mm gives 200 layers.
  const wts_file_t w = read_wts(file, 200);
  // Eight signature bytes plus the five of "small" make 13; "normal" has six, which makes 14.
  EXPECT_EQ(w.smallSize, 13u);
  EXPECT_EQ(w.normalSize, 14u);
  EXPECT_EQ(file.substr(144, 27), png_thumbnail("small") + png_thumbnail("normal"));

  // Cuts out the 436-byte general block, so the offsets below count from its start.
  const std::string general = file.substr(w.generalOffset, 436);
  const LeReader g(general);
  EXPECT_EQ(g.u32(0), 1920u);
  EXPECT_EQ(g.u32(4), 1080u);
  // The loader moves the faces at -5 mm to -4.999 mm.
  const float range[6] = {-4.999f, -4.999f, 0.f, 5.f, 5.f, 10.f};
  for (int k = 0; k < 6; ++k) EXPECT_NEAR(g.f32(8 + 4 * std::size_t(k)), range[k], 1e-4) << k;
  EXPECT_EQ(g.f32(32), 192.f);
  EXPECT_EQ(g.f32(36), 120.f);
  EXPECT_EQ(g.f32(40), 200.f);
  EXPECT_EQ(g.str(52, 8), std::string("Resin A\0", 8));
  // The loaded cube measures 9.999 × 9.999 × 10 mm, about 999.8 mm³, and the field holds a
  // thousandth of that.
  EXPECT_NEAR(g.f32(308), 0.9998, 1e-4);
  EXPECT_EQ(g.f32(336), 0.05f);
  // Times are stored in hundredths: 2.345 gives 234.5, rounded to 235, and the base time of 8
  // gives 800 further down.
  EXPECT_EQ(g.u16(344), 235u);
  EXPECT_EQ(g.i32(348), 3);
  EXPECT_EQ(g.i32(352), 7);
  EXPECT_EQ(g.i32(356), 200);
  EXPECT_EQ(g.u16(404), 800u);

  // Every layer is the same block of 100 × 90 pixels.
  ASSERT_EQ(w.entries.size(), 200u);
  // 192 mm over 1920 columns is 0.1 mm per pixel and 120 mm over 1080 rows is 1/9 mm, so 10 mm
  // covers columns 910 to 1010 and rows 495 to 585.
  EXPECT_EQ(count_off_block(wts_layer_image(file, w.entries[0], 1920, 1080), 910, 495, 1010, 585), 0);
  // Only the first layer is drawn and checked as an image. The others must have the same run data,
  // which extends that check to all 200 without drawing them.
  decoded_record_t first;
  ASSERT_EQ(decode_record(file, w.entries[0].offset, w.entries[0].size, first), "");
  for (std::size_t i = 1; i < w.entries.size(); ++i) {
    decoded_record_t layer;
    ASSERT_EQ(decode_record(file, w.entries[i].offset, w.entries[i].size, layer), "") << i;
    EXPECT_TRUE(layer.rle == first.rle) << i;
  }
}

TEST(WtsEngine, RefusedRunsLeaveEveryFileAsItWas) {
  const struct {
    const char* what;
    std::vector<std::string> extra;  // options replacing the defaults' values
    const char* message;
  } cases[] = {
      {"output is the model", {"--wts", "cube.stl"}, "output file is also an input file cube.stl"},
      {"output is the model by another name", {"--wts", "./cube.stl"}, "output file is also an input file ./cube.stl"},
      {"output is a thumbnail", {"--wts", "small.png"}, "output file is also an input file small.png"},
      {"missing thumbnail", {"--normal-thumb", "none.png"}, "fail to open file none.png"},
      // Thumbnails that are no image are refused before any model is read.
      {"empty thumbnail", {"--small-thumb", "empty.png"}, "small thumbnail file is empty: empty.png"},
      {"text as a thumbnail", {"--normal-thumb", "text.png"},
       "normal thumbnail file is no PNG or JPEG image: text.png"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EngineFolder folder;
    // An existing output with known content shows whether a refused run truncated or replaced it.
    folder.dir.write("out.wts", "earlier slice");
    folder.dir.write("empty.png", "");
    folder.dir.write("text.png", "a picture of the arch\n");
    std::vector<std::string> args = k_wtsArgs;
    // Reads extra in pairs of option and new value: {"--wts", "cube.stl"} finds "--wts" at args[2]
    // and overwrites args[3]. An option that is not among the defaults would change nothing.
    for (std::size_t k = 0; k < c.extra.size(); k += 2)
      for (std::size_t a = 0; a + 1 < args.size(); ++a)
        if (args[a] == c.extra[k]) args[a + 1] = c.extra[k + 1];
    const std::string cube = read_file(folder.dir.file("cube.stl"));
    // Taken after all the setup writes, so a file that the run adds or removes shows up as a
    // difference.
    const std::string before = folder.dir.listing();
    const engine_result_t r = run_engine(folder.dir.path(), args);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(last_line(r.out), c.message) << r.out;
    EXPECT_EQ(read_file(folder.dir.file("out.wts")), "earlier slice");
    EXPECT_EQ(read_file(folder.dir.file("cube.stl")), cube);
    EXPECT_EQ(read_file(folder.dir.file("small.png")), png_thumbnail("small"));
    EXPECT_EQ(folder.dir.listing(), before);
    // Only the messages for an empty or non-image thumbnail contain this phrase. For those cases
    // the output must show that loading the model never began.
    if (std::string(c.message).find("thumbnail file") != std::string::npos)
      EXPECT_EQ(r.out.find("load start!"), std::string::npos) << r.out;
  }
  // A JPEG thumbnail is an image as well.
  EngineFolder folder;
  // The space after \xe0 ends the hex escape; without it the letter a would be read as another hex
  // digit.
  folder.dir.write("small.jpg", "\xff\xd8\xff\xe0 a JPEG");
  std::vector<std::string> args = k_wtsArgs;
  // Index 5 is the value that follows --small-thumb.
  args[5] = "small.jpg";
  EXPECT_EQ(run_engine(folder.dir.path(), args).status, 0);
}

}  // namespace
}  // namespace zrslicer
