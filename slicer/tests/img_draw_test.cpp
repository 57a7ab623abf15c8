// Layer drawing: filling each part's rings as one even-odd path gives the
// pixels of filling its outer ring minus its holes; parallel encoding gives
// the records of encoding one layer after the other.
#include <QPainter>
#include <QPainterPath>

#include <gtest/gtest.h>

#include <cmath>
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
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing, grey != 2);
  for (const Polygons& part : Polygon::split(rings)) {
    QPainterPath outer, holes;
    for (std::size_t r = 0; r < part.size(); ++r) {
      QPolygonF polygon;
      for (const IntPoint& p : part[r]) polygon << QPointF(float(p.X) * sx + 960.f, float(p.Y) * sy + 540.f);
      polygon << polygon.first();
      (r == 0 ? outer : holes).addPolygon(polygon);
    }
    painter.fillPath(outer.subtracted(holes), QBrush(QColor(255, 255, 255)));
  }
}

Polygons plate_with_bore(double bore) {
  return {rect(-30000, -20000, 30000, 20000), reversed(circle(1234, -567, bore, 64))};
}

Polygons many_supports() {
  Polygons rings;
  for (int i = 0; i < 400; ++i)
    rings.push_back(circle(-80000 + (i % 25) * 6400 + (i % 3) * 37, -45000 + (i / 25) * 5700, 300 + (i % 7) * 110, 16));
  // Some touch or overlap the plate, which the union merges.
  for (const Path& ring : plate_with_bore(8000)) rings.push_back(ring);
  return rings;
}

Polygons lattice() {
  Polygons rings = {rect(-40000, -30000, 40000, 30000)};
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
         r.push_back(circle(1234, -567, 7970, 64));
         return r;
       }()},
      {"400 supports and a plate", many_supports()},
      {"hollow lattice", lattice()},
      {"touching rings", touching()},
  };
  for (auto& l : sliced_torus_layers()) layers.push_back(std::move(l));

  for (int grey : {2, 256}) {
    TestImgWriter writer;
    writer.init_vals(grey_config(grey));
    int g;
    float sx, sy;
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

TEST(ImgDraw, ParallelRecordsEqualOneLayerAtATime) {
  std::vector<Polygons> layers;
  for (int i = 0; i < 37; ++i)
    layers.push_back({circle(i * 100, -i * 50, 5000 + 300 * i, 24 + i % 11), rect(20000, 0, 21000 + 100 * i, 4000)});
  layers.push_back({});
  const slice_data_t data = layers_data(layers);
  TestImgWriter writer;
  writer.init_vals(grey_config(16));

  std::ostringstream serial;
  std::vector<uint64_t> serialSizes;
  for (std::size_t i = 0; i < layers.size(); ++i)
    serialSizes.push_back(uint64_t(writer.write_layer_image(serial, data, int(i))));

  for (unsigned workers : {1u, 3u, 8u}) {
    SCOPED_TRACE(workers);
    zrmesh::setThreadLimit(workers);
    std::ostringstream parallel;
    std::vector<uint64_t> sizes;
    writer.write_layer_images(parallel, data, layers.size(), [&](std::size_t i, uint64_t size) {
      EXPECT_EQ(i, sizes.size());  // in export order
      sizes.push_back(size);
    });
    EXPECT_EQ(sizes, serialSizes);
    EXPECT_TRUE(parallel.str() == serial.str());
  }
  zrmesh::setThreadLimit(0);
}

}  // namespace
}  // namespace zrslicer
