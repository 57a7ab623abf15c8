/*
 * Checks the export base's layer count, ring collection, measures and file copy against small
 * hand-built layers and streams. The layer tests share one fixture vocabulary, in which a
 * coordinate unit is a micrometre, while the measures come out in centimetres and their powers.
 * Most calls are static; the accumulated measures need an object, so a frame with empty overrides
 * stands in for a real format.
 */
#include "zrslicer/export_base.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "layer_fixture.h"
#include "polygon_test_shapes.h"
#include "test_dir.h"
#include "zrslicer/disk_file.h"

namespace zrslicer {
namespace {

using namespace shapes;
using namespace layers;

// The frame alone, without any output.
struct Frame : ExportBase {
  // Both overrides are there only to make the frame constructible; the measures do not pass
  // through them.
  void init_vals(const slicer_config_t&) override {}
  void do_export(slice_data_t&) override {}
};

TEST(ExportBase, ValidLayerCountEndsAtTheLastModelPart) {
  const Polygons sq = {centred(1000)};
  // The same square sits in a single volume each time, so these layers differ by type alone.
  auto only = [&](volume_type_t type) { return layer(50, {volume(type, {part(sq)})}); };
  const layer_data_t general = only(volume_type_t::general);
  const layer_data_t die = only(volume_type_t::dentalDie);
  const layer_data_t support = only(volume_type_t::postSupport);
  const layer_data_t tip = only(volume_type_t::postSupportTip);
  const layer_data_t bottom = only(volume_type_t::postSupportBottom);
  const layer_data_t hole = only(volume_type_t::makeHole);
  const layer_data_t raft = only(volume_type_t::raft);
  // A general volume that the layer does not cut.
  const layer_data_t emptyGeneral = layer(50, {volume(volume_type_t::general), volume(volume_type_t::postSupport, {part(sq)})});

  struct Case {
    const char* what;
    std::vector<layer_data_t> layers;
    unsigned long expected;
  };
  // The expected count is the index of the last layer with a model part, plus one. Supports below
  // or between model layers therefore count too: general, support, general, support gives 2 + 1 =
  // 3.
  const Case cases[] = {
      {"no layers", {}, 0},
      {"model to the top", {general, general, general}, 3},
      {"supports above the model", {general, general, support, tip, support}, 2},
      {"dental die counts", {support, die, support}, 2},
      {"support bottom below the model", {bottom, general}, 2},
      {"only supports, holes and raft", {support, hole, raft, tip, bottom}, 0},
      {"a model volume without parts", {general, emptyGeneral, emptyGeneral}, 1},
      {"gap inside the model", {general, support, general, support}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    slice_data_t data;
    data.layers = c.layers;
    data.raftLayers = {raft, raft};  // never counted
    EXPECT_EQ(ExportBase::get_valid_layer_cnt(data), c.expected);
  }
}

TEST(ExportBase, LayerPolygonsLeaveOutMakeHolesAndKeepOrder) {
  const Path a = square(0, 0, 1000), b = square(5000, 0, 1000), c = square(10000, 0, 1000),
             d = square(15000, 0, 1000);
  // The ring `d` appears only where it must be left out: as a mask, as an inner shell and in a
  // make-hole volume. Finding it in the result would show which filter failed.
  part_data_t maskOnly;
  maskOnly.polys[part_polygon_type_t::mask] = {d};
  part_data_t withShell = part({c, hole(200)});
  withShell.polys[part_polygon_type_t::innerShell] = {d};
  const layer_data_t l = layer(50, {volume(volume_type_t::general, {part({a}), maskOnly}),
                                    volume(volume_type_t::makeHole, {part({d})}),
                                    volume(volume_type_t::postSupport, {part({b})}),
                                    volume(volume_type_t::raft, {withShell})});
  // Rings come out in the order of volumes, then parts, then rings within a part.
  EXPECT_EQ(ExportBase::get_layer_polys(l), (Polygons{a, b, c, hole(200)}));
}

TEST(ExportBase, MeasuresOfTheExportedLayers) {
  // 10 mm square with a 4 mm square hole: 84 mm², 56 mm around.
  const Polygons holed = {centred(10000), hole(4000)};
  // 2 mm square raft piece: 4 mm², 8 mm around.
  const layer_data_t raft = layer(100, {volume(volume_type_t::raft, {part({centred(2000)})})});
  slice_data_t data;
  data.raftLayers = {raft, raft};
  data.layers = {model_layer(50, holed), model_layer(50, holed), model_layer(50, holed),
                 layer(50, {volume(volume_type_t::postSupport, {part({centred(2000)})}),
                            volume(volume_type_t::makeHole, {part({centred(8000)})})})};

  Frame f;
  // The count of 2 limits the model layers only. Raft layers come first and are all measured,
  // which makes 2 + 2 = 4 entries.
  f.init_sliceData_infos(data, 2);
  ASSERT_EQ(f.area().size(), 4u);
  ASSERT_EQ(f.perimeter().size(), 4u);
  for (int i : {0, 1}) {
    // 4 mm² is 0.04 cm², and 8 mm is 0.8 cm.
    EXPECT_FLOAT_EQ(f.area()[i], 0.04f);
    EXPECT_FLOAT_EQ(f.perimeter()[i], 0.8f);
  }
  for (int i : {2, 3}) {
    // The hole takes area away but adds edge: 100 - 16 = 84 mm², and 40 + 16 = 56 mm.
    EXPECT_FLOAT_EQ(f.area()[i], 0.84f);
    EXPECT_FLOAT_EQ(f.perimeter()[i], 5.6f);
  }
  // 2 × 0.1 mm × 4 mm² + 2 × 0.05 mm × 84 mm² = 9.2 mm³; the third model
  // layer is beyond the count.
  EXPECT_NEAR(f.volume(), 0.0092f, 1e-7f);

  float area = -1, perimeter = -1;
  ExportBase::get_layer_info(data.layers[3], area, perimeter);
  EXPECT_FLOAT_EQ(area, 0.04f);  // the make-hole volume is not measured
  EXPECT_FLOAT_EQ(perimeter, 0.8f);

  // Measuring again starts over.
  f.init_sliceData_infos(data, 0);
  // With no model layers the two rafts remain: 2 × 0.1 mm × 4 mm² = 0.8 mm³, or 0.0008 cm³.
  EXPECT_EQ(f.area().size(), 2u);
  EXPECT_NEAR(f.volume(), 0.0008f, 1e-8f);
}

TEST(ExportBase, WriteFileCopiesAWholeFileAtAPosition) {
  TestDir dir;
  auto copy = [&](const std::string& content, long long position) {
    const std::string source = dir.write("thumb.png", content);
    DiskFile in(source), out(dir.file("out.bin"));
    in.open(IVirtualFile::mode_read);
    out.open(IVirtualFile::mode_write);
    std::istream is(in.rdbuf());
    std::ostream os(out.rdbuf());
    // Both streams throw on failure, so a copy that set failbit on reaching the end of its source,
    // or on an empty one, would fail the test.
    is.exceptions(std::ios_base::badbit | std::ios_base::failbit);
    os.exceptions(std::ios_base::badbit | std::ios_base::failbit);
    os << "head";
    const int n = ExportBase::write_file(os, position, is);
    os << "tail";
    in.close();
    out.commit();
    EXPECT_EQ(n, static_cast<int>(content.size()));
    return read_file(dir.file("out.bin"));
  };
  // Larger than the stream buffer's read block.
  std::string big(10000, 'x');
  // The pattern's period of 26 does not divide a power-of-two block, so a repeated or misplaced
  // block would show.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = char('a' + i % 26);
  EXPECT_EQ(copy(big, 4), "head" + big + "tail");
  // The position counts from the start of the output: "png" overwrites "ead", and the tail follows
  // where the copy ended.
  EXPECT_EQ(copy("png", 1), "hpngtail");
  // Moving past the end leaves a gap of four zero bytes. The length of 15 is spelled out because
  // the literal contains zeros.
  EXPECT_EQ(copy("png", 8), std::string("head\0\0\0\0pngtail", 15));
  EXPECT_EQ(copy("", 4), "headtail");
}

TEST(ExportBase, WriteFileFailsOnAMoveOutsideTheOutput) {
  std::istringstream in("data");
  std::ostringstream out;
  // Without exceptions the failed move only shows in the stream's state, and no data may be
  // written at the old position.
  ExportBase::write_file(out, -3, in);
  EXPECT_TRUE(out.fail());
  EXPECT_EQ(out.str(), "");

  std::istringstream in2("data");
  std::ostringstream out2;
  out2.exceptions(std::ios_base::failbit);
  EXPECT_THROW(ExportBase::write_file(out2, -3, in2), std::ios_base::failure);
}

}  // namespace
}  // namespace zrslicer
