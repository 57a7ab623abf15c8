#pragma once

#include <QImage>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "zrslicer/export_base.h"
#include "zrslicer/slicer_config.h"

namespace zrslicer {

class IVirtualFile;
struct ref_section_t;

// Pixels [col0, col1) × [row0, row1) of an image; empty when either range is.
struct pixel_box_t {
  int col0 = 0, row0 = 0, col1 = 0, row1 = 0;
  bool empty() const { return col0 >= col1 || row0 >= row1; }
};

// The working buffers of one layer's encoding, reused from layer to layer.
struct layer_buffers_t {
  std::vector<uint8_t> rle;         // run-length stream; only the front is used
  std::vector<uint8_t> compressed;  // zlib stream; only the front is used
  std::size_t rleLength = 0;
  std::size_t compressedLength = 0;
  // Where the last layer encoded into `drawnOn` may have drawn; outside it
  // that image holds zeros, so the next layer clears and codes it alone.
  // Any other image is cleared whole.
  const uchar* drawnOn = nullptr;
  pixel_box_t drawn;
};

// The raster writers' base: draws a layer into a grey image on the
// printer's pixel grid, remaps the grey levels, run-length codes the bytes
// and compresses them with zlib. A layer's record is the u32 length of the
// run-length stream followed by the zlib stream.
class ExportBaseImg : public ExportBase {
 public:
  // Largest image in bytes, row padding included: within QImage's int
  // sizes, and the longest run-length stream of such an image (two bytes
  // per byte) still fits the record's 32-bit length.
  static constexpr int64_t k_maxImageBytes = INT32_MAX;

  ~ExportBaseImg() override;

  // Copies [poly2img], sets flip and the half sizes and makes the image.
  // Throws std::runtime_error for an image larger than k_maxImageBytes or
  // one that cannot be allocated.
  void init_img_vals(const slicer_config_t& config);

  // Draws, remaps and compresses the layer of export index `index` and
  // appends its record at the current position of `out`; answers the
  // record size (compressed length + 4).
  int64_t write_layer_image(std::ostream& out, const slice_data_t& data, int index);
  // The records of export indices 0 to count - 1, encoded on worker threads
  // and appended in export order at the current position of `out`.
  // `written(i, size)` is called on this thread after record i is written.
  // When a layer's encoding, a write or `written` throws, no further record
  // is written, the workers stop and the exception is thrown again here: a
  // layer's error first, the one of the lowest failing layer.
  void write_layer_images(std::ostream& out, const slice_data_t& data, std::size_t count,
                          const std::function<void(std::size_t index, uint64_t size)>& written);

  // Most layers encoded and not yet written at a time with `workers`
  // threads; their records are what the writer holds.
  static std::size_t layers_in_flight(std::size_t workers);

  // Grey level and scales (pixels per micrometre) of a layer; `section` is
  // the layer's print profile section or null.
  void get_layer_param(const ref_section_t* section, int& grayLevel, float& scaleX,
                       float& scaleY) const;
  // Fills the parts of `rings` in white onto `image`, which holds the
  // previous content (the writers clear it first). Safe to call from several
  // threads at once on different images.
  void draw_image(const Polygons& rings, int grayLevel, float scaleX, float scaleY,
                  QImage& image) const;
  // The same for rings given by address; `reach`, when given, is set to a
  // box of the image outside which nothing was drawn.
  void draw_rings(const std::vector<const Path*>& rings, int grayLevel, float scaleX, float scaleY,
                  QImage& image, pixel_box_t* reach = nullptr) const;
  // Maps every byte to one of `grayLevel` levels; nothing for 2 and 256.
  static void set_image_gray_level(int grayLevel, QImage& image);
  // Run-length codes every byte of the image (rows with their padding),
  // then compresses the stream. Throws std::runtime_error
  // "zlib compress error." when zlib fails.
  static void compress_image(const QImage& image, layer_buffers_t& buffers);
  // Appends (value, run length - 1) pairs from the front of `out`, growing
  // it as needed; answers the bytes used.
  static std::size_t rle_compress(const uint8_t* bytes, std::size_t length,
                                  std::vector<uint8_t>& out);
  // The same code for bytes in rows of `rowBytes` of which only those
  // inside `box` (columns counted in bytes) are read: all others must be
  // zero.
  static std::size_t rle_compress(const uint8_t* bytes, std::size_t length, std::size_t rowBytes,
                                  const pixel_box_t& box, std::vector<uint8_t>& out);

  // Size of the drawn images: flip swaps the configured pixel counts.
  int image_width() const;
  int image_height() const;
  // The image of the last layer write_layer_image encoded.
  const QImage& image() const { return m_image; }

  // A thumbnail the slice file carries must be an image: a PNG or a JPEG
  // file. Throws std::runtime_error naming `what` ("small thumbnail") and the
  // file when it is empty or no such image; reads only its first bytes.
  static void check_thumbnail(const std::shared_ptr<IVirtualFile>& file, const char* what);

 protected:
  // The whole content of a file, opened and closed here. Throws
  // std::runtime_error for an unreadable file or one beyond INT_MAX bytes.
  static std::string read_whole_file(IVirtualFile& file);
  // The same for a thumbnail option, which may be missing when the writer
  // is made without the command line's checks; checked as check_thumbnail
  // does.
  static std::string read_thumbnail(const std::shared_ptr<IVirtualFile>& file, const char* what);
  // Opens `file` for writing and binds `out` to it, raising on failure.
  static void open_output(IVirtualFile& file, std::ostream& out);

  config_poly2img_t m_poly2img;
  bool m_flip = false;
  float m_halfPixelX = 0.f;
  float m_halfPixelY = 0.f;
  QImage m_image;
  layer_buffers_t m_buffers;

  // Draws, remaps and compresses one layer into `image` and `buffers`;
  // called from several threads at once on different images.
  virtual void encode_layer(const slice_data_t& data, std::size_t index, QImage& image,
                            layer_buffers_t& buffers) const;

 private:
  QImage make_image() const;
};

}  // namespace zrslicer
