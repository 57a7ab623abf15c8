#pragma once
// Writing wts files from hand-built layers and taking them apart again.

#include <QImage>

#include <cstdint>
#include <string>
#include <vector>

#include "zrslicer/slice_data.h"
#include "thumbnail_bytes.h"

namespace zrslicer {

struct wts_entry_t {
  uint64_t index = 0;
  uint64_t special = 0;
  uint64_t size = 0;
  uint64_t offset = 0;
  uint16_t printMode = 0;
};

struct wts_file_t {
  uint32_t generalOffset = 0;  // G
  uint32_t tableOffset = 0;    // L
  uint32_t smallSize = 0, smallOffset = 0, normalSize = 0, normalOffset = 0;
  std::vector<wts_entry_t> entries;
};

// The file the writer makes of `data` with these thumbnails.
std::string wts_of(slice_data_t& data, const std::string& smallThumb = png_thumbnail("small"),
                   const std::string& normalThumb = png_thumbnail("normal"),
                   const std::string& materialName = "");

// Reads the header, the thumbnail index and `layers` table entries, and
// checks what every wts file holds: the magic, the fixed offsets, the
// records one after the other up to the end of the file. Failures are
// reported as test failures.
wts_file_t read_wts(const std::string& file, std::size_t layers);

// The image of one layer, `width` × `height`; null when the record is broken
// (reported as a test failure).
QImage wts_layer_image(const std::string& file, const wts_entry_t& entry, int width, int height);

}  // namespace zrslicer
