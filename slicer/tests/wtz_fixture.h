#pragma once
// Writing wtz files from hand-built layers and taking them apart again.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "zrslicer/ref_config.h"
#include "thumbnail_bytes.h"
#include "zrslicer/slice_data.h"

namespace zrslicer {

struct wtz_file_t {
  uint32_t layers = 0, width = 0, height = 0, flip = 0;
  float sizeX = 0, sizeY = 0;
  uint64_t smallOffset = 0, normalOffset = 0, infoOffset = 0, profileOffset = 0, tableOffset = 0;
  uint32_t smallSize = 0, normalSize = 0, infoSize = 0, profileSize = 0, tableSize = 0;
  std::vector<std::pair<uint64_t, uint32_t>> entries;  // record offset and size
  std::string info, profile;                           // the two JSON texts
};

// The file the writer makes of `data` with these thumbnails.
std::string wtz_of(slice_data_t& data, const std::string& smallThumb = png_thumbnail("small"),
                   const std::string& normalThumb = png_thumbnail("normal"));

// Reads the header and the layer table and checks what every wtz file
// holds: the magic, the zero ranges, the sections one after the other and
// the records without gaps up to the end of the file. Failures are
// reported as test failures.
wtz_file_t read_wtz(const std::string& file);

// A print profile read from its JSON text.
ref_config_t profile_of(const std::string& json);

// Every layer governed by the profile's first section.
void govern_layers(slice_data_t& data);

}  // namespace zrslicer
