// The engine run from an STL and a print profile to its wtz slice file.
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <sstream>
#include <string>
#include <vector>

#include "engine_folder.h"
#include "thumbnail_bytes.h"
#include "engine_run.h"
#include "img_fixture.h"
#include "profile_fixture.h"
#include "wtz_fixture.h"
#include "zrslicer/ref_parser.h"

namespace zrslicer {
namespace {

// The output name is at index 3, where the second test replaces it.
const std::vector<std::string> k_wtzArgs = {"-M",     "file:cube.stl", "--wtz",     "out.wtz",        "--ref",
                                            "p.json", "--small-thumb", "small.png", "--normal-thumb", "normal.png"};

TEST(WtzEngine, TenMillimetreCubeUnderAProfile) {
  EngineFolder folder("printMode = ref\n[raft]\nenable = false\n");
  const std::string profile = profile_json({profile_section("dlp", 0, 99), profile_section("clip", 100, 999)});
  // The profile must be in the folder before the run, as --ref names it relative to there.
  folder.dir.write("p.json", profile);
  const engine_result_t r = run_engine(folder.dir.path(), k_wtzArgs);
  ASSERT_EQ(r.status, 0) << r.out;
  const std::string file = read_file(folder.dir.file("out.wtz"));
  const wtz_file_t w = read_wtz(file);
  EXPECT_EQ(w.layers, 200u);
  EXPECT_EQ(w.width, 1920u);
  EXPECT_EQ(w.height, 1080u);
  // The thumbnails start at 348 in this format and follow each other without a gap: 13 + 14 = 27
  // bytes.
  EXPECT_EQ(file.substr(348, 27), png_thumbnail("small") + png_thumbnail("normal"));

  const QJsonObject info = QJsonDocument::fromJson(QByteArray::fromStdString(w.info)).object();
  // The profile's outline offset of -0.02 mm shrinks the 9.999 mm square.
  EXPECT_NEAR(info.value("printVolume").toDouble(), 9.959 * 9.959 * 0.01, 1e-4);
  // The embedded profile is the one given, written out again.
  std::ostringstream given;
  // Saving the given profile through RefParser puts it into the same written form as the embedded
  // one, so the comparison does not depend on how the text of p.json is laid out.
  RefParser().save(given, profile_of(profile));
  EXPECT_EQ(w.profile, given.str());

  // Grey level 16 smooths the edges of the same square on every layer.
  ASSERT_EQ(w.entries.size(), 200u);
  decoded_record_t first;
  // The assertion ends the test if the first record cannot be decoded, since every check after it
  // builds on its pixels and runs.
  ASSERT_EQ(decode_record(file, std::size_t(w.entries[0].first), w.entries[0].second, first), "");
  const QImage image = image_of(first.pixels, 1920, 1080);
  // Reading scan lines of a null image would be invalid, so the test must stop before that.
  ASSERT_FALSE(image.isNull());
  // The row comes first, then the column. The centre pixel is fully lit, while 60 columns to the
  // left and 60 rows up the image is already black. The smoothed edges are not checked pixel by
  // pixel.
  EXPECT_EQ(image.constScanLine(540)[960], 255);
  EXPECT_EQ(image.constScanLine(540)[900], 0);
  EXPECT_EQ(image.constScanLine(480)[960], 0);
  // The remaining layers are compared by their run data, so the pixel checks above hold for them
  // too.
  for (std::size_t i = 1; i < w.entries.size(); ++i) {
    decoded_record_t layer;
    ASSERT_EQ(decode_record(file, std::size_t(w.entries[i].first), w.entries[i].second, layer), "") << i;
    EXPECT_TRUE(layer.rle == first.rle) << i;
  }
}

TEST(WtzEngine, AnOutputNamingAnInputIsRefused) {
  for (const char* input : {"p.json", "normal.png"}) {
    SCOPED_TRACE(input);
    // Each input gets a fresh folder, so damage done in one round cannot affect the next.
    EngineFolder folder("printMode = ref\n");
    folder.dir.write("p.json", profile_json({profile_section("dlp", 0, 999)}));
    std::vector<std::string> args = k_wtzArgs;
    // Index 3 is the value after --wtz, so the output now names a file that the same run reads.
    args[3] = input;
    // Taken after p.json is written, so that the profile is part of the expected listing.
    const std::string before = folder.dir.listing();
    const std::string content = read_file(folder.dir.file(input));
    const engine_result_t r = run_engine(folder.dir.path(), args);
    EXPECT_EQ(r.status, 255);
    const std::vector<std::string> lines = lines_of(r.out);
    // Calling back() on an empty vector is undefined, so a run without output must end the test
    // here.
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), std::string("output file is also an input file ") + input);
    // The refused run must leave the named input as it was, and the listing shows that it added no
    // file either.
    EXPECT_EQ(read_file(folder.dir.file(input)), content);
    EXPECT_EQ(folder.dir.listing(), before);
  }
}

}  // namespace
}  // namespace zrslicer
