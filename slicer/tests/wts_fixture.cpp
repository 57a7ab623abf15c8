/*
 * Writes wts files from hand-built layers and takes them apart, checking their layout on the way.
 * The exporter's output is read back as one string; the header gives the offsets of the general
 * block and the layer table, and each table entry then locates one record that can be decoded to
 * an image. The layout checks do not stop at the first failure, so one run can report several.
 */
#include "wts_fixture.h"

#include <gtest/gtest.h>

#include <memory>

#include "img_fixture.h"
#include "test_dir.h"
#include "zrslicer/disk_file.h"
#include "zrslicer/export_wts.h"

namespace zrslicer {

std::string wts_of(slice_data_t& data, const std::string& smallThumb, const std::string& normalThumb,
                   const std::string& materialName) {
  TestDir dir;
  opt_data_t options;
  options.smallThumb = std::make_shared<DiskFile>(dir.write("small.png", smallThumb));
  options.normalThumb = std::make_shared<DiskFile>(dir.write("normal.png", normalThumb));
  options.wts = std::make_shared<DiskFile>(dir.file("out.wts"));
  options.materialName = materialName;
  {
    // The writer must be gone before the commit below, hence the inner scope.
    ExportWts writer(options);
    writer.init_vals(data.config);
    writer.do_export(data);
  }
  options.wts->commit();
  return read_file(dir.file("out.wts"));
}

wts_file_t read_wts(const std::string& file, std::size_t layers) {
  const LeReader r(file);
  wts_file_t w;
  // The explicit length keeps the zero bytes, at the first of which a plain literal would end.
  EXPECT_EQ(r.str(0, 8), std::string("ZR\x03\x00\x00\x01\x01\x00", 8));
  EXPECT_EQ(r.str(8, 12), std::string(12, '\0'));
  EXPECT_EQ(r.u32(20), 112u);
  w.generalOffset = r.u32(24);
  w.tableOffset = r.u32(28);
  EXPECT_EQ(r.str(32, 80), std::string(80, '\0'));
  w.smallSize = r.u32(112);
  w.smallOffset = r.u32(116);
  w.normalSize = r.u32(120);
  w.normalOffset = r.u32(124);
  EXPECT_EQ(r.str(128, 16), std::string(16, '\0'));
  EXPECT_EQ(w.smallOffset, 144u);
  EXPECT_EQ(w.normalOffset, 144u + w.smallSize);
  EXPECT_EQ(w.generalOffset, 144u + w.smallSize + w.normalSize);
  EXPECT_EQ(w.tableOffset, w.generalOffset + 436u);
  // The layer count stored in the file must agree with the one the caller expects, which also sets
  // how many entries are read below.
  EXPECT_EQ(r.i32(w.generalOffset + 356), int32_t(layers));

  // Holds where the next record must begin. With the table at 608 and four entries of 80 bytes,
  // the first is due at 928.
  uint64_t next = w.tableOffset + layers * 80;
  for (std::size_t i = 0; i < layers; ++i) {
    const std::size_t at = w.tableOffset + i * 80;
    wts_entry_t e;
    e.index = r.u64(at);
    e.special = r.u64(at + 8);
    e.size = r.u64(at + 16);
    e.offset = r.u64(at + 24);
    e.printMode = r.u16(at + 48);
    EXPECT_EQ(e.index, i);
    EXPECT_EQ(e.special, 0u);
    EXPECT_EQ(e.offset, next) << "layer " << i;
    EXPECT_EQ(e.printMode, 0u);
    EXPECT_EQ(r.str(at + 32, 16), std::string(16, '\0'));
    EXPECT_EQ(r.str(at + 50, 30), std::string(30, '\0'));
    next = e.offset + e.size;
    w.entries.push_back(e);
  }
  // The last record must end exactly at the end of the file. Without layers, the end of the empty
  // table has to be the end of the file.
  EXPECT_EQ(next, file.size());
  return w;
}

QImage wts_layer_image(const std::string& file, const wts_entry_t& entry, int width, int height) {
  decoded_record_t record;
  const std::string error = decode_record(file, std::size_t(entry.offset), std::size_t(entry.size), record);
  EXPECT_EQ(error, "") << "layer " << entry.index;
  // Stops here so that a broken record is not reported a second time as a null image.
  if (!error.empty()) return QImage();
  const QImage image = image_of(record.pixels, width, height);
  EXPECT_FALSE(image.isNull()) << "layer " << entry.index << ": " << record.pixels.size() << " bytes";
  return image;
}

}  // namespace zrslicer
