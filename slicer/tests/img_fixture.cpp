/*
 * Turns layer image records back into images, counts pixel differences, and builds the
 * configurations, layers and plain drawings to compare with. A record passes through decode_record
 * as run-length bytes, then as pixels that image_of copies row by row, so row padding must stay in
 * the data between them. The two counters skip that padding.
 */
#include "img_fixture.h"

#include <QPainter>
#include <QPainterPath>

#include <zlib.h>

#include "layer_fixture.h"
#include "zrslicer/polygon.h"

namespace zrslicer {

std::string decode_record(const std::string& file, std::size_t at, std::size_t size, decoded_record_t& out) {
  // Testing for the four-byte length prefix first keeps size - 4 below from wrapping around.
  if (size < 4 || at + size > file.size()) return "record outside the file";
  const uint32_t rleLength = LeReader(file).u32(at);
  out.rle.assign(rleLength, 0);
  // Goes in as the room in rle and comes back as the bytes produced: a stream longer than its
  // prefix ends as a zlib error, a shorter one at the length comparison.
  uLongf length = rleLength;
  const int rc = uncompress(out.rle.data(), &length, reinterpret_cast<const Bytef*>(file.data() + at + 4),
                            static_cast<uLong>(size - 4));
  if (rc != Z_OK) return "zlib error " + std::to_string(rc);
  if (length != rleLength) return "run-length stream of " + std::to_string(length) + " bytes, not " + std::to_string(rleLength);
  if (rleLength % 2) return "odd run-length stream";
  out.pixels.clear();
  // Each pair is a value and its run length less one: {9, 255, 9, 43} gives 256 + 44 = 300 bytes
  // of 9.
  for (std::size_t i = 0; i < rleLength; i += 2) out.pixels.insert(out.pixels.end(), std::size_t(out.rle[i + 1]) + 1, out.rle[i]);
  return "";
}

QImage image_of(const std::vector<uint8_t>& pixels, int width, int height) {
  QImage image(width, height, QImage::Format_Grayscale8);
  const std::size_t stride = std::size_t(image.bytesPerLine());
  // Rows are padded to four bytes, so a width of 1001 needs 1004 per row; any other total gives a
  // null image.
  if (pixels.size() != stride * std::size_t(height)) return QImage();
  for (int y = 0; y < height; ++y) std::memcpy(image.scanLine(y), pixels.data() + stride * std::size_t(y), stride);
  return image;
}

long count_off_block(const QImage& image, int x0, int y0, int x1, int y1) {
  long off = 0;
  for (int y = 0; y < image.height(); ++y) {
    const uchar* row = image.constScanLine(y);
    for (int x = 0; x < image.width(); ++x) {
      const bool inside = x >= x0 && x < x1 && y >= y0 && y < y1;
      off += row[x] != (inside ? 255 : 0);
    }
  }
  return off;
}

long count_different(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return -1;
  long n = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) n += a.constScanLine(y)[x] != b.constScanLine(y)[x];
  return n;
}

slicer_config_t grey_config(int grayLevel, bool flip) {
  slicer_config_t config;
  config.poly2img.grayLevel = grayLevel;
  config.poly2img.flipXy = flip;
  return config;
}

slice_data_t layers_data(const std::vector<Polygons>& layers) {
  slice_data_t data;
  for (const Polygons& rings : layers) data.layers.push_back(layers::model_layer(50, rings));
  return data;
}

void united_draw(const Polygons& rings, int grey, float sx, float sy, bool flip, QImage& image) {
  // Nothing here clears the image, so the caller must pass it already black.
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing, grey != 2);
  const float height = float(image.height());
  for (const Polygons& part : Polygon::split(rings)) {
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    for (const Path& ring : part) {
      QPolygonF polygon;
      for (const IntPoint& p : ring) {
        const float x = float(p.X), y = float(p.Y);
        // Flipped, X runs up the image: with height 1920 and sx 0.01, X = 20000 lands at 1920 -
        // 200 - 960 = 760.
        polygon << (flip ? QPointF(y * sy + 540.f, height - x * sx - 960.f) : QPointF(x * sx + 960.f, y * sy + 540.f));
      }
      path.addPolygon(polygon);
      path.closeSubpath();
    }
    painter.fillPath(path, QBrush(QColor(255, 255, 255)));
  }
}

}  // namespace zrslicer
