/*
 * Writes a sliced print as one binary stream: header and thumbnail index, thumbnails, general data
 * block, layer table, then the layer records. The work runs in do_export, which takes field values
 * from m_param and images from write_layer_images. Section offsets follow from the thumbnail
 * sizes, but image sizes are known only once the images are written, so the table's space is
 * skipped first and filled last. init_vals has to run before do_export, because it passes the
 * configuration to both the image code and m_param.
 */
#include "zrslicer/export_wts.h"

#include <array>
#include <stdexcept>
#include <vector>

#include "export/le_bytes.h"
#include "zrslicer/progress_mgr.h"
#include "zrslicer/slice_data.h"

namespace zrslicer {

namespace {

void write_bytes(std::ostream& out, const uint8_t* bytes, std::size_t size) {
  out.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(size));
}

}  // namespace

// Both thumbnails are read before open_output is called, so an exception while reading leaves the
// output unopened.
ExportWts::ExportWts(const opt_data_t& options)
    : m_smallThumb(read_thumbnail(options.smallThumb, "small thumbnail")),
      m_normalThumb(read_thumbnail(options.normalThumb, "normal thumbnail")),
      m_out(nullptr),
      m_param(options),
      m_options(options) {
  open_output(*m_options.wts, m_out);
}

ExportWts::~ExportWts() { m_options.wts->close(); }

void ExportWts::init_vals(const slicer_config_t& config) {
  init_img_vals(config);
  m_param.init_vals(config);
}

// Writes at the current stream position and returns the bytes added. do_export needs that number
// to place the image that follows; 0 means nothing was written.
int ExportWts::write_special_layer_data(const slice_data_t& data, int layer) {
  SpecialLayerBaseData block;
  if (!m_param.get_special_layer_data(data, layer, block)) return 0;
  write_bytes(m_out, block.data(), block.size());
  return int(block.size());
}

void ExportWts::do_export(slice_data_t& data) {
  const uint64_t count = data.raftLayers.size() + get_valid_layer_cnt(data);
  // The layer count is stored as a 32-bit signed number.
  if (count > uint64_t(INT32_MAX)) throw std::runtime_error("too many layers.");
  const int layers = static_cast<int>(count);

  const uint64_t smallSize = m_smallThumb.size();
  const uint64_t normalSize = m_normalThumb.size();
  m_out.seekp(k_thumbnailOffset);
  m_out.write(m_smallThumb.data(), static_cast<std::streamsize>(smallSize));
  m_out.write(m_normalThumb.data(), static_cast<std::streamsize>(normalSize));
  // With thumbnails of 1000 and 5000 bytes, the general block starts at k_thumbnailOffset + 6000.
  const uint64_t general = uint64_t(k_thumbnailOffset) + smallSize + normalSize;
  const uint64_t table = general + k_generalDataSize;
  // Thumbnails are at most INT_MAX bytes each, so the header's 32-bit
  // offsets always hold them; checked all the same.
  if (table > UINT32_MAX) throw std::runtime_error("thumbnail files too large.");

  // Zero-filled, so header bytes not set below go out as 0.
  std::array<uint8_t, k_headerSize + k_thumbnailIndexSize> head{};
  uint8_t* h = head.data();
  h[0] = 'Z';
  h[1] = 'R';
  h[2] = 3;
  h[5] = 1;
  h[6] = 1;
  le::put_u32(h + 20, uint32_t(k_headerSize));
  le::put_u32(h + 24, uint32_t(general));
  le::put_u32(h + 28, uint32_t(table));
  uint8_t* thumbs = h + k_headerSize;
  le::put_u32(thumbs + 0, uint32_t(smallSize));
  le::put_u32(thumbs + 4, uint32_t(k_thumbnailOffset));
  le::put_u32(thumbs + 8, uint32_t(normalSize));
  le::put_u32(thumbs + 12, uint32_t(k_thumbnailOffset + smallSize));
  m_out.seekp(0);
  write_bytes(m_out, head.data(), head.size());

  GeneralData block;
  m_param.get_general_data(data, layers, block);
  m_out.seekp(std::streamoff(general));
  write_bytes(m_out, block.data(), block.size());

  struct entry_t {
    uint64_t special = 0;  // size of the layer's special block
    uint64_t size = 0;     // size of its image record
  };
  std::vector<entry_t> entries(count);
  // Leaves room for count table rows; the first layer's record starts right behind them.
  m_out.seekp(std::streamoff(table + count * k_layerEntrySize));
  // A layer's special block goes right before its image record.
  if (count > 0) entries[0].special = uint64_t(write_special_layer_data(data, 0));
  const char* stage = craft_text(craft_type_t::exportOutput);
  write_layer_images(m_out, data, count, [&](std::size_t i, uint64_t size) {
    entries[i].size = size;
    // Writing the next layer's block here, after image i, keeps the records in the order the
    // offset sums below assume. The last layer has no successor.
    if (i + 1 < count) entries[i + 1].special = uint64_t(write_special_layer_data(data, int(i + 1)));
    ProgressMgr::update(craft_type_t::exportOutput, stage, float(i + 1) / float(count));
  });

  std::vector<uint8_t> rows(count * k_layerEntrySize, 0);
  uint64_t offset = table + count * k_layerEntrySize;
  for (uint64_t i = 0; i < count; ++i) {
    uint8_t* e = rows.data() + i * k_layerEntrySize;
    le::put_u64(e + 0, i);
    // An offset of 0 marks a layer without a special block.
    le::put_u64(e + 8, entries[i].special ? offset : 0);
    le::put_u64(e + 16, entries[i].size);
    // If a record starts at 9000 with a 40-byte special block and a 500-byte image, the image
    // offset is 9040 and the next record starts at 9540.
    le::put_u64(e + 24, offset + entries[i].special);
    le::put_u16(e + 48, m_param.get_wts_layer_print_mode(data, int(i)));
    offset += entries[i].special + entries[i].size;
  }
  m_out.seekp(std::streamoff(table));
  write_bytes(m_out, rows.data(), rows.size());
}

}  // namespace zrslicer
