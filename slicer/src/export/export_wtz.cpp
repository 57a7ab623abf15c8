/*
 * Writes a sliced print as a wtz file: header, two thumbnails, print information as JSON, print
 * profile, layer table and image records, back to back. wtz_layout_t derives each section's offset
 * from the sizes of the sections before it, so an offset is right only once those sizes are set.
 * do_export therefore records sizes as it writes, then returns to fill in the header, and writes
 * the table after the images. init_vals must run before it to set up the image settings.
 */
#include "zrslicer/export_wtz.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cstring>
#include <sstream>
#include <stdexcept>

#include "export/le_bytes.h"
#include "zrslicer/progress_mgr.h"
#include "zrslicer/ref_parser.h"
#include "zrslicer/slice_data.h"

namespace zrslicer {

namespace {

// Throws instead of cutting a size down to its low 32 bits: 4294967295 still passes, 4294967296
// does not.
uint32_t size_field(uint64_t size, const char* what) {
  if (size > UINT32_MAX) throw std::runtime_error(std::string(what) + " too large for a wtz file.");
  return static_cast<uint32_t>(size);
}

void write_bytes(std::ostream& out, const void* bytes, std::size_t size) {
  out.write(static_cast<const char*>(bytes), static_cast<std::streamsize>(size));
}

}  // namespace

uint64_t wtz_layout_t::printInfoOffset() const {
  // Widened first, so the whole sum is done in 64 bits.
  return uint64_t(ExportWtz::k_headerSize) + smallThumbSize + normalThumbSize;
}

// With thumbnails of 1000 and 5000 bytes and 40 bytes of print information, this is k_headerSize +
// 6040.
uint64_t wtz_layout_t::profileOffset() const { return printInfoOffset() + printInfoSize; }

uint64_t wtz_layout_t::tableOffset() const { return profileOffset() + profileSize; }

// Needs layerCount as well as the sizes; with no layers it equals tableOffset().
uint64_t wtz_layout_t::firstRecordOffset() const {
  return tableOffset() + layerCount * uint64_t(ExportWtz::k_layerEntrySize);
}

ExportWtz::ExportWtz(const opt_data_t& options)
    : m_smallThumb(read_thumbnail(options.smallThumb, "small thumbnail")),
      m_normalThumb(read_thumbnail(options.normalThumb, "normal thumbnail")),
      m_out(nullptr),
      m_options(options) {
  open_output(*m_options.wtz, m_out);
}

ExportWtz::~ExportWtz() { m_options.wtz->close(); }

void ExportWtz::init_vals(const slicer_config_t& config) { init_img_vals(config); }

std::string ExportWtz::print_info_text(float volume) {
  QJsonObject info;
  info["printVolume"] = double(volume);
  return QJsonDocument(info).toJson(QJsonDocument::Indented).toStdString();
}

void ExportWtz::write_text(long long offset, const std::string& text) {
  m_out.seekp(std::streamoff(offset));
  write_bytes(m_out, text.data(), text.size());
}

// The text's length varies with the number in it, so the byte count is returned for the layout,
// which needs it to place the profile.
int ExportWtz::write_print_info(long long offset, float volume) {
  const std::string text = print_info_text(volume);
  write_text(offset, text);
  return static_cast<int>(text.size());
}

int ExportWtz::write_ref_cfg(long long offset, const ref_config_t& ref) {
  // Built in memory first, so the size is known and checked before any of it reaches the file.
  std::ostringstream text;
  RefParser().save(text, ref);
  const std::string bytes = text.str();
  size_field(bytes.size(), "print profile");
  write_text(offset, bytes);
  return static_cast<int>(bytes.size());
}

// Depends only on the layout and the image settings, so do_export can call it once as a check and
// again for the real header. Bytes not set here stay 0.
ExportWtz::header_t ExportWtz::make_header(const wtz_layout_t& layout) const {
  header_t head{};
  uint8_t* h = head.data();
  // Exactly eight characters, without a terminator.
  std::memcpy(h, "wtz1.0.1", 8);
  le::put_u32(h + 16, size_field(layout.layerCount, "layer count"));
  le::put_u32(h + 20, uint32_t(image_width()));
  le::put_u32(h + 24, uint32_t(image_height()));
  le::put_u32(h + 32, m_poly2img.flipXy ? 1 : 0);
  le::put_f32(h + 36, m_poly2img.sizeX);
  le::put_f32(h + 40, m_poly2img.sizeY);
  // From here each section has a 64-bit offset followed by a 32-bit size, 12 bytes a pair: 288,
  // 300, 312, 324 and 336.
  le::put_u64(h + 288, uint64_t(k_headerSize));
  le::put_u32(h + 296, size_field(layout.smallThumbSize, "small thumbnail"));
  le::put_u64(h + 300, uint64_t(k_headerSize) + layout.smallThumbSize);
  le::put_u32(h + 308, size_field(layout.normalThumbSize, "normal thumbnail"));
  le::put_u64(h + 312, layout.printInfoOffset());
  le::put_u32(h + 320, size_field(layout.printInfoSize, "print information"));
  le::put_u64(h + 324, layout.profileOffset());
  le::put_u32(h + 332, size_field(layout.profileSize, "print profile"));
  le::put_u64(h + 336, layout.tableOffset());
  le::put_u32(h + 344, size_field(layout.layerCount * uint64_t(k_layerEntrySize), "layer table"));
  return head;
}

// Assumes the records lie in order without gaps. With firstRecord 10000 and sizes 500 and 300, the
// rows hold 10000 with 500 and 10500 with 300.
std::vector<uint8_t> ExportWtz::make_layer_table(uint64_t firstRecord, const std::vector<uint64_t>& sizes) {
  std::vector<uint8_t> table(sizes.size() * k_layerEntrySize);
  uint64_t offset = firstRecord;
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    uint8_t* e = table.data() + i * k_layerEntrySize;
    le::put_u64(e, offset);
    le::put_u32(e + 8, size_field(sizes[i], "layer image"));
    offset += sizes[i];
  }
  return table;
}

void ExportWtz::do_export(slice_data_t& data) {
  const unsigned long valid = get_valid_layer_cnt(data);
  init_sliceData_infos(data, valid);
  wtz_layout_t layout;
  layout.layerCount = data.raftLayers.size() + valid;
  layout.smallThumbSize = m_smallThumb.size();
  layout.normalThumbSize = m_normalThumb.size();
  // Refuses sizes beyond their fields before anything else is written.
  make_header(layout);

  // Skips the header's space, as the print information and profile sizes it needs are not known
  // yet.
  m_out.seekp(k_headerSize);
  write_bytes(m_out, m_smallThumb.data(), m_smallThumb.size());
  write_bytes(m_out, m_normalThumb.data(), m_normalThumb.size());
  // printInfoSize has to be stored before the next line, because profileOffset() adds it.
  layout.printInfoSize = uint64_t(write_print_info((long long)layout.printInfoOffset(), m_volume));
  layout.profileSize = uint64_t(write_ref_cfg((long long)layout.profileOffset(), data.ref));
  const header_t head = make_header(layout);
  m_out.seekp(0);
  write_bytes(m_out, head.data(), head.size());

  const std::size_t count = std::size_t(layout.layerCount);
  std::vector<uint64_t> sizes(count);
  // Jumps over the table's space, which depends only on the layer count and so is already fixed.
  m_out.seekp(std::streamoff(layout.firstRecordOffset()));
  const char* stage = craft_text(craft_type_t::exportOutput);
  write_layer_images(m_out, data, count, [&](std::size_t i, uint64_t size) {
    sizes[i] = size;
    // i counts from 0: with 200 layers, index 49 reports 0.25 and the last one 1.
    ProgressMgr::update(craft_type_t::exportOutput, stage, float(i + 1) / float(count));
  });
  // Only now are all image sizes known; one too large for its 32-bit field throws here, before the
  // table is written.
  const std::vector<uint8_t> table = make_layer_table(layout.firstRecordOffset(), sizes);
  m_out.seekp(std::streamoff(layout.tableOffset()));
  write_bytes(m_out, table.data(), table.size());
}

}  // namespace zrslicer
