#pragma once
// Layer images for the raster writer tests: a writer without an output, a
// decoder of layer image records, and little-endian reads of file bytes.

#include <QImage>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "zrslicer/export_base_img.h"
#include "zrslicer/slice_data.h"

namespace zrslicer {

// The raster base with nothing of its own, so its steps can be called alone.
class TestImgWriter : public ExportBaseImg {
 public:
  void init_vals(const slicer_config_t& config) override { init_img_vals(config); }
  void do_export(slice_data_t&) override {}
  using ExportBaseImg::read_whole_file;
};

// Fields of a little-endian file (a copy of its bytes).
struct LeReader {
  explicit LeReader(std::string b) : bytes(std::move(b)) {}
  template <class T>
  T get(std::size_t at) const {
    T v{};
    if (at + sizeof v <= bytes.size()) std::memcpy(&v, bytes.data() + at, sizeof v);
    return v;
  }
  uint8_t u8(std::size_t at) const { return get<uint8_t>(at); }
  uint16_t u16(std::size_t at) const { return get<uint16_t>(at); }
  uint32_t u32(std::size_t at) const { return get<uint32_t>(at); }
  int32_t i32(std::size_t at) const { return get<int32_t>(at); }
  uint64_t u64(std::size_t at) const { return get<uint64_t>(at); }
  float f32(std::size_t at) const { return get<float>(at); }
  std::string str(std::size_t at, std::size_t n) const { return bytes.substr(at, n); }
  const std::string bytes;
};

// A layer image record taken apart.
struct decoded_record_t {
  std::vector<uint8_t> rle;     // the run-length stream
  std::vector<uint8_t> pixels;  // the image bytes it codes, row padding included
};

// Uncompresses and expands the record of `size` bytes at `at`; an empty
// string on success, else what was wrong with it.
std::string decode_record(const std::string& file, std::size_t at, std::size_t size, decoded_record_t& out);

// The image rows of `pixels` (rows of `stride` bytes) as an image.
QImage image_of(const std::vector<uint8_t>& pixels, int width, int height);

// The plain drawing of a layer: the union's parts, each one even-odd fill
// over the whole image, mapped as the writers map them at 1920 × 1080.
void united_draw(const Polygons& rings, int grey, float sx, float sy, bool flip, QImage& image);

// Pixels of the image that differ from 255 inside the rectangle
// [x0, x1) × [y0, y1) or from 0 outside it.
long count_off_block(const QImage& image, int x0, int y0, int x1, int y1);

// Number of pixels that differ between two images of the same size.
long count_different(const QImage& a, const QImage& b);

// A configuration of the default printer with this grey level.
slicer_config_t grey_config(int grayLevel, bool flip = false);

// Slicing state holding these model layers of 50 µm.
slice_data_t layers_data(const std::vector<Polygons>& layers);

}  // namespace zrslicer
