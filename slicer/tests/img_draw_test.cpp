// Layer drawing: filling each part's rings as one even-odd path gives the
// pixels of filling its outer ring minus its holes; parallel encoding gives
// the records of encoding one layer after the other.
#include <QPainter>
#include <QPainterPath>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "img_fixture.h"
#include "polygon_test_shapes.h"
#include "slice_fixtures.h"
#include "zrmesh/Parallel.h"
#include "zrslicer/polygon.h"

namespace zrslicer {
namespace {

using shapes::circle;
using shapes::rect;
using shapes::reversed;

// The drawing by path subtraction, one part after the other, unflipped.
void subtracting_draw(const Polygons& rings, int grey, float sx, float sy, QImage& image) {
  // Antialiasing is off only at grey level 2, where a pixel is either set or not.
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing, grey != 2);
  // Split puts a part's outer ring first and its holes after it, which is what the choice by `r ==
  // 0` below relies on.
  for (const Polygons& part : Polygon::split(rings)) {
    QPainterPath outer, holes;
    for (std::size_t r = 0; r < part.size(); ++r) {
      QPolygonF polygon;
      // The plane's origin lands on pixel (960, 540), the centre of a 1920 by 1080 image.
      for (const IntPoint& p : part[r]) polygon << QPointF(float(p.X) * sx + 960.f, float(p.Y) * sy + 540.f);
      polygon << polygon.first();
      (r == 0 ? outer : holes).addPolygon(polygon);
    }
    painter.fillPath(outer.subtracted(holes), QBrush(QColor(255, 255, 255)));
  }
}

Polygons plate_with_bore(double bore) {
  // The bore is reversed so that it runs against the outer ring and counts as a hole.
  return {rect(-30000, -20000, 30000, 20000), reversed(circle(1234, -567, bore, 64))};
}

Polygons many_supports() {
  Polygons rings;
  // The supports form a grid of 25 columns and 16 rows; i = 399 lands in column 24, row 15. Their
  // radii run from 300 to 960, too small for neighbours to touch, so only the plate merges with
  // them.
  for (int i = 0; i < 400; ++i)
    rings.push_back(circle(-80000 + (i % 25) * 6400 + (i % 3) * 37, -45000 + (i / 25) * 5700, 300 + (i % 7) * 110, 16));
  // Some touch or overlap the plate, which the union merges.
  for (const Path& ring : plate_with_bore(8000)) rings.push_back(ring);
  return rings;
}

Polygons lattice() {
  Polygons rings = {rect(-40000, -30000, 40000, 30000)};
  // This makes 38 × 32 = 1216 six-cornered holes. Odd rows shift by half the column spacing, and a
  // radius of 760 keeps the holes apart from each other and inside the plate.
  for (int i = 0; i < 38; ++i)
    for (int j = 0; j < 32; ++j)
      rings.push_back(reversed(circle(-38000 + i * 2000 + (j % 2) * 1000, -28500 + j * 1800, 760, 6)));
  return rings;
}

Polygons touching() {
  // Two squares meeting at a corner, and a triangular hole whose tip
  // touches the outer ring.
  return {rect(-20000, -20000, 0, 0), rect(0, 0, 20000, 20000),
          rect(30000, -10000, 50000, 10000), reversed(Path{{35000, -5000}, {45000, -5000}, {40000, 10000}})};
}

std::vector<std::pair<std::string, Polygons>> sliced_torus_layers() {
  SliceHarness h;
  h.addMesh(torus_triangles(20, 5, 200, 60));
  h.run();
  std::vector<std::pair<std::string, Polygons>> layers;
  // Takes the first, quarter, middle and last layers. The run must yield at least one layer: with
  // none, size() - 1 wraps round and at() throws.
  for (std::size_t i : {std::size_t(0), h.data.layers.size() / 4, h.data.layers.size() / 2, h.data.layers.size() - 1})
    layers.emplace_back("torus layer " + std::to_string(i), ExportBase::get_layer_polys(h.data.layers.at(i)));
  return layers;
}

TEST(ImgDraw, EvenOddPartsGiveThePixelsOfPathSubtraction) {
  std::vector<std::pair<std::string, Polygons>> layers = {
      {"cube", {rect(-4999, -4999, 5000, 5000)}},
      {"plate with a bore", plate_with_bore(8000)},
      {"island a quarter pixel inside the bore", [] {
         Polygons r = plate_with_bore(8000);
         // The island is 30 units smaller in radius than the bore, so it forms a part of its own
         // inside another part's hole.
         r.push_back(circle(1234, -567, 7970, 64));
         return r;
       }()},
      {"400 supports and a plate", many_supports()},
      {"hollow lattice", lattice()},
      {"touching rings", touching()},
  };
  for (auto& l : sliced_torus_layers()) layers.push_back(std::move(l));

  // Level 2 draws without antialiasing and 256 with it, so both ways of filling are compared.
  for (int grey : {2, 256}) {
    TestImgWriter writer;
    writer.init_vals(grey_config(grey));
    int g;
    float sx, sy;
    // Both drawings use the scales the writer reports, so a difference in pixels comes from the
    // filling and not from the placing.
    writer.get_layer_param(nullptr, g, sx, sy);
    for (const auto& layer : layers) {
      SCOPED_TRACE(layer.first + " at grey level " + std::to_string(grey));
      ASSERT_FALSE(layer.second.empty());
      QImage fast(1920, 1080, QImage::Format_Grayscale8), reference(1920, 1080, QImage::Format_Grayscale8);
      fast.fill(0);
      reference.fill(0);
      writer.draw_image(layer.second, grey, sx, sy, fast);
      subtracting_draw(layer.second, grey, sx, sy, reference);
      EXPECT_EQ(count_different(fast, reference), 0);
      // Something was drawn.
      EXPECT_GT(count_off_block(reference, 0, 0, 0, 0), 100);
    }
  }
}
// Layers whose edges end on, just beside and across the rows where an
// anti-aliased drawing is cut into strips, given in pixels of the plain
// image (32 rows a strip, 1/64 pixel the rasteriser's step).
std::vector<std::pair<std::string, Polygons>> strip_layers(float sx, float sy) {
  // Inverts the drawing's mapping, from pixels back to plane units, so shapes can be placed by
  // pixel row. Rounding to whole units moves a corner by at most half a unit.
  auto at = [&](double px, double py) { return IntPoint(std::llround((px - 960) / sx), std::llround((py - 540) / sy)); };
  const double offsets[] = {-1, -0.5, -1.0 / 64, 0, 1.0 / 64, 0.5, 1};
  std::vector<std::pair<std::string, Polygons>> layers;
  layers.emplace_back("sliver across every strip and beyond the image",
                      Polygons{{at(100, -50), at(130, -50), at(1800, 1130), at(1770, 1130)}});
  Path snapped;
  for (int k = 0; k < 64; ++k) {
    const double a = 2 * M_PI * k / 64;
    // Each corner's row goes to the nearest multiple of 32 and then takes one of the seven
    // offsets. For k = 0, 540 rounds to 544 and the offset of -1 gives 543.
    const double y = std::round((540 + 500 * std::sin(a)) / 32) * 32 + offsets[k % 7];
    snapped.push_back(at(960 + 500 * std::cos(a), y));
  }
  layers.emplace_back("corners on the strips' rows", Polygons{snapped});
  layers.emplace_back("plate over the image's edges with a bore",
                      Polygons{{at(-200, -100), at(2100, -100), at(2100, 1200), at(-200, 1200)},
                               reversed(circle(0, 0, 300 / sx, 48))});
  Polygons specks;
  // Each triangle is under half a pixel wide and high. The rows run from 0 to 32 × 32 = 1024, and
  // the factor 1.3 moves the corners off the exact 1/64 steps.
  for (int k = 0; k < 240; ++k) {
    const double x = 40 + 7.7 * k, y = 32 * (k % 33) + offsets[k % 7] * 1.3;
    specks.push_back({at(x, y), at(x + 0.3, y + 0.1), at(x + 0.1, y + 0.35)});
  }
  layers.emplace_back("specks beside the strips' rows", specks);
  Path wavy;
  for (int k = 0; k < 6000; ++k) {
    const double a = 2 * M_PI * k / 6000;
    // Twelve broad waves carry a fine ripple, so the radius stays between 439.4 and 500.6 pixels
    // while the edge keeps changing direction.
    const double r = 470 + 30 * std::sin(12 * a) + 0.6 * std::sin(997 * a);
    wavy.push_back(at(960 + r * std::cos(a), 540 + r * std::sin(a)));
  }
  Polygons dense{wavy};
  for (int i = 0; i < 6; ++i)
    for (int j = 0; j < 6; ++j) dense.push_back(reversed(circle((i - 2.5) * 120 / sx, (j - 2.5) * 120 / sy, 30 / sx, 40)));
  layers.emplace_back("dense ring with bores", dense);
  // A comb of teeth from above the image to below it between two rings:
  // its teeth reach every strip, more points than the strips are given.
  Path comb;
  // Even corners lie near row -50 and odd ones at 1130, so each tooth crosses the full height of
  // 1080.
  for (int k = 0; k < 16; ++k) comb.push_back(at(300 + k * 85, k % 2 ? 1130 : -50 + offsets[k % 7]));
  // The last two corners close the comb below the image, where the closing edge is not seen.
  comb.push_back(at(1700, 1200));
  comb.push_back(at(300, 1200));
  layers.emplace_back("a comb between two rings",
                      Polygons{circle((100 - 960) / sx, 0, 60 / sx, 48), comb, circle((1850 - 960) / sx, 0, 60 / sx, 48)});
  return layers;
}

TEST(ImgDraw, AntialiasedStripsGiveTheWholeFillsPixels) {
  // Grey level 2 is left out here because it is drawn without antialiasing.
  for (const bool flip : {false, true})
    for (const int grey : {16, 256}) {
      TestImgWriter writer;
      writer.init_vals(grey_config(grey, flip));
      int g;
      float sx, sy;
      writer.get_layer_param(nullptr, g, sx, sy);
      for (const auto& layer : strip_layers(sx, sy)) {
        SCOPED_TRACE(layer.first + " at grey level " + std::to_string(grey) + (flip ? ", flipped" : ""));
        QImage drawn(writer.image_width(), writer.image_height(), QImage::Format_Grayscale8);
        // Qt shares the pixels of a copied image until one is written; the fills below give each
        // image its own.
        QImage whole = drawn;
        drawn.fill(0);
        whole.fill(0);
        writer.draw_image(layer.second, grey, sx, sy, drawn);
        united_draw(layer.second, grey, sx, sy, flip, whole);
        EXPECT_EQ(count_different(drawn, whole), 0);
        EXPECT_GT(count_off_block(whole, 0, 0, 0, 0), 50);  // something was drawn
      }
    }
}

// One image takes layer after layer: each record is the one a cleared
// image gives, drawn, remapped and coded whole, whatever the layer before
// it drew and wherever (smaller, elsewhere, nothing, past the image's
// edges, flipped, anti-aliased).
TEST(ImgDraw, EachLayerIsCodedAsOnAClearedImage) {
  // The order matters: a large plate comes before a small circle, then nothing, then a ring larger
  // than the image. Pixels left over from one layer would show in the next one's record.
  const std::vector<Polygons> layers = {
      {rect(-40000, -30000, 40000, 30000)},
      {circle(30000, 20000, 3000, 40)},
      {},
      {rect(-2000000, -2000000, 2000000, 2000000)},
      {rect(-60000, -1000, -59000, 1000), rect(59000, -1000, 60000, 1000)},
      plate_with_bore(9000),
      {circle(-1000000, 0, 2000, 24)},
      lattice(),
      {rect(0, 0, 300, 300)},
  };
  const slice_data_t data = layers_data(layers);
  for (const int grey : {2, 16})
    for (const bool flip : {false, true}) {
      SCOPED_TRACE(testing::Message() << "grey " << grey << (flip ? " flipped" : ""));
      // A single writer serves all layers of a setting, since the image it carries from layer to
      // layer is what is being tested.
      TestImgWriter writer;
      writer.init_vals(grey_config(grey, flip));
      for (std::size_t i = 0; i < layers.size(); ++i) {
        SCOPED_TRACE(i);
        std::ostringstream record;
        writer.write_layer_image(record, data, int(i));

        QImage image(writer.image_width(), writer.image_height(), QImage::Format_Grayscale8);
        // Clears the whole buffer, including any padding at the ends of rows.
        std::memset(image.bits(), 0, std::size_t(image.sizeInBytes()));
        int level;
        float sx, sy;
        writer.get_layer_param(nullptr, level, sx, sy);
        writer.draw_image(layers[i], level, sx, sy, image);
        // Remapping comes after drawing and before the comparison, because the writer's own image
        // holds remapped pixels by then.
        ExportBaseImg::set_image_gray_level(level, image);
        EXPECT_EQ(count_different(writer.image(), image), 0);
        layer_buffers_t buffers;
        ExportBaseImg::compress_image(image, buffers);
        std::string expected(4, '\0');
        // A record starts with the run-length size in four bytes, lowest first: 0x0102 becomes 02
        // 01 00 00. The compressed bytes follow, and their number is a separate length.
        for (int b = 0; b < 4; ++b) expected[std::size_t(b)] = char((buffers.rleLength >> (8 * b)) & 0xff);
        expected.append(reinterpret_cast<const char*>(buffers.compressed.data()), buffers.compressedLength);
        // Comparing inside EXPECT_TRUE keeps binary records out of the failure message.
        EXPECT_TRUE(record.str() == expected);
      }
    }
}

TEST(ImgDraw, ParallelRecordsEqualOneLayerAtATime) {
  std::vector<Polygons> layers;
  // Size, place and corner count change from layer to layer, so records put in the wrong order
  // would not match. An empty layer ends the list.
  for (int i = 0; i < 37; ++i)
    layers.push_back({circle(i * 100, -i * 50, 5000 + 300 * i, 24 + i % 11), rect(20000, 0, 21000 + 100 * i, 4000)});
  layers.push_back({});
  const slice_data_t data = layers_data(layers);
  TestImgWriter writer;
  writer.init_vals(grey_config(16));

  std::ostringstream serial;
  std::vector<uint64_t> serialSizes;
  // The return value is the record's size, kept as the reference for the sizes reported by the
  // parallel run.
  for (std::size_t i = 0; i < layers.size(); ++i)
    serialSizes.push_back(uint64_t(writer.write_layer_image(serial, data, int(i))));

  // The 38 layers do not divide evenly among 3 or 8 workers, so uneven shares are covered as well
  // as a single worker.
  for (unsigned workers : {1u, 3u, 8u}) {
    SCOPED_TRACE(workers);
    zrmesh::setThreadLimit(workers);
    std::ostringstream parallel;
    std::vector<uint64_t> sizes;
    // The index must equal the number of sizes already received, which rules out skipped, repeated
    // or reordered layers. The vector has no lock, so this callback must not run on two threads at
    // once.
    writer.write_layer_images(parallel, data, layers.size(), [&](std::size_t i, uint64_t size) {
      EXPECT_EQ(i, sizes.size());  // in export order
      sizes.push_back(size);
    });
    EXPECT_EQ(sizes, serialSizes);
    EXPECT_TRUE(parallel.str() == serial.str());
  }
  // The limit is set outside the writer and would otherwise stay at 8 for later tests in the same
  // process.
  zrmesh::setThreadLimit(0);
}

}  // namespace
}  // namespace zrslicer
