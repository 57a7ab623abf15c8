#pragma once

#include <array>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "zrslicer/export_base_img.h"
#include "zrslicer/opt_data.h"
#include "zrslicer/ref_config.h"

namespace zrslicer {

// Where the sections of a wtz file lie; every offset is 64-bit, so files
// beyond 2 GiB (or 4 GiB) keep their layout.
struct wtz_layout_t {
  uint64_t smallThumbSize = 0;   // S
  uint64_t normalThumbSize = 0;  // T
  uint64_t printInfoSize = 0;    // I
  uint64_t profileSize = 0;      // J
  uint64_t layerCount = 0;       // N

  uint64_t printInfoOffset() const;  // P = 348 + S + T
  uint64_t profileOffset() const;    // Q = P + I
  uint64_t tableOffset() const;      // M = Q + J
  uint64_t firstRecordOffset() const;  // M + N × 12
};

// Writes the wtz slice file: a 348-byte header, the two thumbnails, the
// print information and the print profile as JSON, one 12-byte table entry
// per layer and the layer image records.
class ExportWtz : public ExportBaseImg {
 public:
  static constexpr int64_t k_headerSize = 348;
  static constexpr int64_t k_layerEntrySize = 12;
  using header_t = std::array<uint8_t, k_headerSize>;

  // Reads both thumbnails, then opens the wtz output; throws when a file
  // cannot be opened or read.
  explicit ExportWtz(const opt_data_t& options);
  ~ExportWtz() override;
  ExportWtz(const ExportWtz&) = delete;
  ExportWtz& operator=(const ExportWtz&) = delete;

  void init_vals(const slicer_config_t& config) override;
  void do_export(slice_data_t& data) override;
  // Write their JSON text at `offset`; answer its length.
  int write_print_info(long long offset, float volume);
  int write_ref_cfg(long long offset, const ref_config_t& ref);

  // The header of a file of that layout. Throws std::runtime_error when a
  // size does not fit its 32-bit field.
  header_t make_header(const wtz_layout_t& layout) const;
  // The layer table for records of these sizes, laid out from
  // `firstRecord` on without gaps.
  static std::vector<uint8_t> make_layer_table(uint64_t firstRecord, const std::vector<uint64_t>& sizes);
  // The print information text.
  static std::string print_info_text(float volume);

 private:
  void write_text(long long offset, const std::string& text);

  std::string m_smallThumb;
  std::string m_normalThumb;
  std::ostream m_out;
  const opt_data_t& m_options;
};

}  // namespace zrslicer
