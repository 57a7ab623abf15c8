#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include "zrslicer/export_base_img.h"
#include "zrslicer/export_wts_param.h"
#include "zrslicer/opt_data.h"

namespace zrslicer {

// Writes the wts slice file: a fixed header, the two thumbnails, the print
// parameter block, one 80-byte table entry per layer and the layer image
// records, at the offsets the printers read them from.
class ExportWts : public ExportBaseImg {
 public:
  static constexpr int64_t k_headerSize = 112;
  static constexpr int64_t k_thumbnailIndexSize = 32;
  static constexpr int64_t k_thumbnailOffset = k_headerSize + k_thumbnailIndexSize;
  static constexpr int64_t k_generalDataSize = 436;
  static constexpr int64_t k_layerEntrySize = 80;

  // Reads both thumbnails, then opens the wts output; throws when a file
  // cannot be opened or read.
  explicit ExportWts(const opt_data_t& options);
  ~ExportWts() override;
  ExportWts(const ExportWts&) = delete;
  ExportWts& operator=(const ExportWts&) = delete;

  void init_vals(const slicer_config_t& config) override;
  void do_export(slice_data_t& data) override;
  // Writes the layer's special block when it has one; answers its size.
  int write_special_layer_data(const slice_data_t& data, int layer);

 private:
  std::string m_smallThumb;
  std::string m_normalThumb;
  std::ostream m_out;
  ExportWtsParam m_param;
  const opt_data_t& m_options;
};

}  // namespace zrslicer
