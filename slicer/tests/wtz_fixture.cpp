/*
 * Runs the wtz writer on hand-built slice data in a temporary folder and parses the resulting
 * bytes back into a plain record for the tests. The parser checks the layout as it goes, with
 * non-fatal expectations, so one wrong field does not hide the others. Two further helpers load a
 * profile from memory and tie layers to its first section.
 */
#include "wtz_fixture.h"

#include <gtest/gtest.h>

#include <memory>

#include "img_fixture.h"
#include "load_bytes.h"
#include "test_dir.h"
#include "zrslicer/disk_file.h"
#include "zrslicer/export_wtz.h"
#include "zrslicer/ref_parser.h"

namespace zrslicer {

std::string wtz_of(slice_data_t& data, const std::string& smallThumb, const std::string& normalThumb) {
  TestDir dir;
  opt_data_t options;
  options.smallThumb = std::make_shared<DiskFile>(dir.write("small.png", smallThumb));
  options.normalThumb = std::make_shared<DiskFile>(dir.write("normal.png", normalThumb));
  options.wtz = std::make_shared<DiskFile>(dir.file("out.wtz"));
  {
    // The writer lives in its own block so that it is destroyed before the output is committed and
    // read back by name.
    ExportWtz writer(options);
    writer.init_vals(data.config);
    writer.do_export(data);
  }
  options.wtz->commit();
  return read_file(dir.file("out.wtz"));
}

wtz_file_t read_wtz(const std::string& file) {
  const LeReader r(file);
  wtz_file_t w;
  EXPECT_EQ(r.str(0, 8), "wtz1.0.1");
  EXPECT_EQ(r.str(8, 8), std::string(8, '\0'));
  w.layers = r.u32(16);
  w.width = r.u32(20);
  w.height = r.u32(24);
  EXPECT_EQ(r.u32(28), 0u);
  w.flip = r.u32(32);
  w.sizeX = r.f32(36);
  w.sizeY = r.f32(40);
  EXPECT_EQ(r.str(44, 244), std::string(244, '\0'));
  // Five sections follow, each an 8-byte offset and a 4-byte size: 288 + 5 × 12 = 348, the
  // header's length and so the first section's offset.
  w.smallOffset = r.u64(288);
  w.smallSize = r.u32(296);
  w.normalOffset = r.u64(300);
  w.normalSize = r.u32(308);
  w.infoOffset = r.u64(312);
  w.infoSize = r.u32(320);
  w.profileOffset = r.u64(324);
  w.profileSize = r.u32(332);
  w.tableOffset = r.u64(336);
  w.tableSize = r.u32(344);
  EXPECT_EQ(w.smallOffset, 348u);
  EXPECT_EQ(w.normalOffset, w.smallOffset + w.smallSize);
  EXPECT_EQ(w.infoOffset, w.normalOffset + w.normalSize);
  EXPECT_EQ(w.profileOffset, w.infoOffset + w.infoSize);
  EXPECT_EQ(w.tableOffset, w.profileOffset + w.profileSize);
  EXPECT_EQ(w.tableSize, w.layers * 12u);
  w.info = r.str(std::size_t(w.infoOffset), w.infoSize);
  w.profile = r.str(std::size_t(w.profileOffset), w.profileSize);

  // Where the next record must start. Without layers it stays at the end of the empty table, which
  // must then be the end of the file.
  uint64_t next = w.tableOffset + w.tableSize;
  for (uint32_t i = 0; i < w.layers; ++i) {
    const std::size_t at = std::size_t(w.tableOffset) + i * 12u;
    w.entries.emplace_back(r.u64(at), r.u32(at + 8));
    EXPECT_EQ(w.entries.back().first, next) << "layer " << i;
    next = w.entries.back().first + w.entries.back().second;
  }
  EXPECT_EQ(next, file.size());
  return w;
}

ref_config_t profile_of(const std::string& json) {
  ref_config_t ref;
  RefParser().load(std::make_shared<MemoryFile>(json), ref);
  return ref;
}

void govern_layers(slice_data_t& data) {
  // Layers get a raw pointer to a section the profile owns, so the profile's section list must
  // outlive their use. With layers present, a profile without sections throws from at().
  for (auto* list : {&data.raftLayers, &data.layers})
    for (layer_data_t& layer : *list) layer.section = data.ref.sections.at(0).get();
}

}  // namespace zrslicer
