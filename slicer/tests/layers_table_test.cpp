/*
 * Checks how LayerTable turns the height of the loaded models into raft layers and model layers,
 * whose thickness and middle height z are in micrometres. A test fills a Stack with settings and
 * models, and run() then hands them to a fresh LayerTable, which writes its layers into the same
 * data the assertions read. Layer heights come either from the configuration or, for stacks made
 * by profile_stack, from sections that assign a height to a range of layer numbers. Configuration
 * and section heights are in millimetres, mesh coordinates in micrometres.
 */
#include "zrslicer/layer_table.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "load_error.h"
#include "zrslicer/virtual_file.h"

using namespace zrslicer;

namespace {

// One triangle spanning the heights lo..hi micrometres.
TriMesh column(int32_t lo, int32_t hi) {
  // Two corners lie at lo and one at hi, which fixes the vertical extent; no test here looks at x
  // or y.
  return TriMesh(std::vector<Point3i32>{{0, 0, lo}, {1000, 0, lo}, {0, 1000, hi}});
}

// Holds the inputs and the result of one table run. The table is built only in run(), so tests may
// still add models or change settings after construction.
struct Stack {
  Stack(float layerHeight, bool raft, float raftThickness) {
    data.config.layerHeight = layerHeight;
    data.config.raft.enable = raft;
    data.config.raft.thickness = raftThickness;
  }
  void run() { LayerTable(options, meshes, slcs).doCraft(data); }
  // Middles of the model layers only; the raft layers sit in their own list, and tests read them
  // from there.
  std::vector<int32_t> z() const {
    std::vector<int32_t> out;
    for (const layer_data_t& l : data.layers) out.push_back(l.z);
    return out;
  }

  opt_data_t options;
  std::vector<TriMesh> meshes;
  std::vector<SlcData> slcs;
  slice_data_t data;
};

// Both layer numbers are inclusive, so section(0, 9, 0.05) covers ten layers of 50 µm, 0.5 mm in
// total.
std::shared_ptr<ref_section_t> section(int first, int last, double height) {
  auto s = std::make_shared<ref_dlp_section_t>();
  s->general.firstLayer = first;
  s->general.lastLayer = last;
  s->general.layerHeight = height;
  return s;
}

// A file object that is never opened: the table only asks whether a wtz
// output was named.
struct NamedFile : VirtualFile {
  void open(open_mode_t) override {}
  void close() override {}
  void flush() override {}
  int64_t read(void*, uint32_t) override { return -1; }
  int64_t write(const void*, uint32_t) override { return -1; }
  int seek(int64_t, seek_dir_t) override { return -1; }
  int64_t tell() override { return -1; }
  void commit() override {}
};

// Prepares a print by profile that can run: the mode, the sections and a named wtz output, without
// which the run is refused. The 0.1 mm layer height set here does not decide the thickness, the
// sections do.
Stack profile_stack(std::vector<std::shared_ptr<ref_section_t>> sections, int32_t modelTop,
                    bool raft = false) {
  Stack s(0.1f, raft, 0.2f);
  s.data.config.printMode = print_mode_t::ref;
  s.data.ref.sections = std::move(sections);
  s.options.wtz = std::make_shared<NamedFile>();
  s.meshes.push_back(column(0, modelTop));
  return s;
}

}  // namespace

// A layer counts when its middle is not above the model's top. At 0.1 mm a 1020 µm model still has
// 10 layers, since an eleventh would have its middle at 1050. A raft of 1.0 mm in 0.3 mm layers
// needs 4 of them, 1.2 mm, and the model's heights start again from 0 above it.
TEST(LayersTable, WorkedExamplesOfTheStack) {
  const struct {
    const char* what;
    float layerHeight;
    bool raft;
    float raftThickness;
    int32_t modelTop;  // µm
    size_t raftLayers;
    std::vector<int32_t> z;  // first model layers
    size_t modelLayers;
  } cases[] = {
      {"no raft, 1.0 mm model", 0.1f, false, 0.2f, 1000, 0, {50, 150, 250, 950}, 10},
      {"top 0.02 mm above the last middle is not printed", 0.1f, false, 0.2f, 1020, 0, {50}, 10},
      {"raft of whole layers", 0.25f, true, 1.0f, 1000, 4, {125, 375, 625, 875}, 4},
      {"raft made thicker by its last layer", 0.3f, true, 1.0f, 1000, 4, {150, 450, 750}, 3},
      {"single-precision sum below the raft top", 0.05f, true, 1.5f, 1000, 31, {26, 76, 126}, 20},
      {"raft disabled ignores its thickness", 0.1f, false, 1.0f, 300, 0, {50, 150, 250}, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Stack s(c.layerHeight, c.raft, c.raftThickness);
    s.meshes.push_back(column(0, c.modelTop));
    s.run();
    EXPECT_EQ(s.data.raftLayers.size(), c.raftLayers);
    // Must stop the case on a mismatch, because the code below indexes z on the strength of this
    // count.
    ASSERT_EQ(s.data.layers.size(), c.modelLayers);
    std::vector<int32_t> z = s.z();
    if (c.z.size() < z.size()) {
      // The given values are the first ones and, for a longer list, the last.
      if (c.z.size() == 4 && c.modelLayers > 4) z = {z[0], z[1], z[2], z.back()};
      else z.resize(c.z.size());
    }
    EXPECT_EQ(z, c.z);
    const int32_t thickness = static_cast<int32_t>(c.layerHeight * 1000.f);
    for (const layer_data_t& l : s.data.raftLayers) {
      EXPECT_EQ(l.thickness, thickness);
      EXPECT_TRUE(l.volumes.empty());
      EXPECT_EQ(l.section, nullptr);
    }
    for (const layer_data_t& l : s.data.layers) EXPECT_EQ(l.thickness, thickness);
  }
}

// Raft middles are measured from the bottom of the raft, four layers of 250 µm giving 125 to 875.
TEST(LayersTable, RaftLayersKeepStackHeights) {
  Stack s(0.25f, true, 1.0f);
  s.meshes.push_back(column(0, 500));
  s.run();
  std::vector<int32_t> raftZ;
  for (const layer_data_t& l : s.data.raftLayers) raftZ.push_back(l.z);
  EXPECT_EQ(raftZ, std::vector<int32_t>({125, 375, 625, 875}));
}

TEST(LayersTable, ModelsStandOnZeroAndShareOneStack) {
  Stack s(0.1f, false, 0.2f);
  // A mesh floating from 2 to 2.5 mm and an SLC model 3 mm tall: the stack
  // starts at 0 and reaches the highest top.
  s.meshes.push_back(column(2000, 2500));
  SlcData slc;
  slc.firstZ = 0.f;
  slc.thickness = 0.1f;
  // Empty layers are enough, as the model's height follows from their number: 30 times 0.1 mm from
  // 0 makes 3000 µm.
  slc.layers.resize(30);
  s.slcs.push_back(slc);
  EXPECT_EQ(LayerTable::get_aabb(s.meshes, s.slcs).maxZ, 3000);
  EXPECT_EQ(LayerTable::get_aabb(s.meshes, s.slcs).minZ, 0);
  s.run();
  ASSERT_EQ(s.data.layers.size(), 30u);
  EXPECT_EQ(s.data.layers.front().z, 50);
  EXPECT_EQ(s.data.layers.back().z, 2950);
}

TEST(LayersTable, StackEndsAtTheBuildHeight) {
  // A model 100 m tall and one 2 km tall on a printer 200 mm high: the
  // layers end there, raft included, in either print mode.
  for (const int32_t top : {100000000, 2000000000}) {
    for (const bool raft : {false, true}) {
      SCOPED_TRACE(testing::Message() << top << (raft ? " with raft" : ""));
      Stack s(0.2f, raft, 1.0f);
      s.meshes.push_back(column(0, top));
      s.run();
      // 200 mm in 0.2 mm layers makes 1000; with the 1 mm raft, 5 of them are raft and 995 model.
      EXPECT_EQ(s.data.raftLayers.size() + s.data.layers.size(), 1000u);
      const layer_data_t& last = s.data.layers.back();
      // Model heights leave the raft out, so its 1000 µm are added before comparing the top of the
      // last layer with the build height.
      EXPECT_LE(last.z + last.thickness / 2 + (raft ? 1000 : 0), 200000);
    }
  }
  // The second section runs far past the build height, so the cut cannot come from the profile
  // ending. Ten layers of 0.05 mm fill 0.5 mm, and the remaining 49.5 mm take 495 layers of 0.1
  // mm.
  Stack p = profile_stack({section(0, 9, 0.05), section(10, 100000000, 0.1)}, 500000000);
  p.data.config.poly2img.sizeZ = 50.f;
  p.run();
  EXPECT_EQ(p.data.layers.size(), 10u + 495u);
  // A model within the build height keeps every layer.
  Stack low(0.1f, false, 0.2f);
  low.meshes.push_back(column(0, 200000));
  low.run();
  EXPECT_EQ(low.data.layers.size(), 2000u);
}

// An enabled raft is not built either when there is nothing to stand on it.
TEST(LayersTable, NoModelsGiveNoLayers) {
  for (bool raft : {false, true}) {
    Stack s(0.1f, raft, 0.5f);
    EXPECT_TRUE(LayerTable::get_aabb(s.meshes, s.slcs).empty());
    s.run();
    EXPECT_TRUE(s.data.layers.empty());
    EXPECT_TRUE(s.data.raftLayers.empty());
  }
}

TEST(LayersTable, ProfileSectionsSetTheLayerHeights) {
  Stack s = profile_stack({section(0, 9, 0.05), section(10, 999, 0.1)}, 1000);
  s.run();
  ASSERT_EQ(s.data.layers.size(), 15u);
  for (size_t i = 0; i < s.data.layers.size(); ++i) {
    SCOPED_TRACE(i);
    const layer_data_t& l = s.data.layers[i];
    const size_t k = i < 10 ? 0 : 1;
    EXPECT_EQ(l.thickness, i < 10 ? 50 : 100);
    // The layer points at the run's own section.
    EXPECT_EQ(l.section, s.data.ref.sections[k].get());
  }
  EXPECT_EQ(s.data.layers[0].z, 25);
  EXPECT_EQ(s.data.layers[9].z, 475);
  // The first ten layers end at 500 µm, so the first 100 µm layer has its middle at 550.
  EXPECT_EQ(s.data.layers[10].z, 550);
  EXPECT_EQ(s.data.layers[14].z, 950);
}

TEST(LayersTable, ProfileLayerNumbersCountTheRaft) {
  // Raft 0.2 mm of 0.05 mm layers: indices 0-3 are the raft.
  Stack s = profile_stack({section(0, 3, 0.05), section(4, 999, 0.1)}, 500, true);
  s.run();
  ASSERT_EQ(s.data.raftLayers.size(), 4u);
  EXPECT_EQ(s.data.raftLayers[3].thickness, 50);
  ASSERT_EQ(s.data.layers.size(), 5u);
  EXPECT_EQ(s.data.layers[0].thickness, 100);
  EXPECT_EQ(s.data.layers[0].z, 50);
}

// Layer 10 has no section, but its middle would be at 1050 µm, above the model, so the profile
// suffices and no error is raised.
TEST(LayersTable, ProfileStackEndsWhereItsLastSectionWouldPassTheTop) {
  // Ten layers of 0.1 mm cover the 1.0 mm model exactly.
  Stack s = profile_stack({section(0, 9, 0.1)}, 1000);
  s.run();
  EXPECT_EQ(s.data.layers.size(), 10u);
}

TEST(LayersTable, ProfileAndLayerHeightErrors) {
  auto dlp = [](float layerHeight) {
    Stack s(layerHeight, false, 0.2f);
    s.meshes.push_back(column(0, 1000));
    return s;
  };
  const struct {
    const char* what;
    // A factory rather than a finished Stack, so each case builds its own just before it runs.
    std::function<Stack()> make;
    const char* message;
  } cases[] = {
      {"model taller than the profile covers",
       [] { return profile_stack({section(0, 9, 0.05), section(10, 19, 0.1)}, 5000); },
       "invalid ref layer config."},
      {"profile without sections", [] { return profile_stack({}, 1000); },
       "invalid ref layer config."},
      {"profile starting above layer 0", [] { return profile_stack({section(2, 999, 0.1)}, 1000); },
       "invalid ref layer config."},
      {"print by profile without a wtz output",
       [] {
         // The profile covers the model, which leaves the missing output as the only reason to
         // fail.
         Stack s = profile_stack({section(0, 999, 0.1)}, 1000);
         s.options.wtz.reset();
         return s;
       },
       "not specify ref file."},
      {"section of zero height", [] { return profile_stack({section(0, 999, 0.0)}, 1000); },
       "invalid ref section layer height."},
      {"section below a micrometre", [] { return profile_stack({section(0, 999, 0.0004)}, 1000); },
       "invalid ref section layer height."},
      {"layer height of zero", [&] { return dlp(0.f); }, "invalid layer height."},
      {"layer height below a micrometre", [&] { return dlp(0.0004f); }, "invalid layer height."},
      {"negative layer height", [&] { return dlp(-0.1f); }, "invalid layer height."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Stack s = c.make();
    EXPECT_EQ(error_of([&] { s.run(); }), c.message);
  }
}

// Calls the table layer by layer, with init_vals first to take over the settings. The last query
// starts at 3e6 mm, which is 3e9 µm and more than an int32_t holds; its top of 4e6 mm keeps the
// middle below the top, so the call cannot simply return false.
TEST(LayersTable, SingleLayerQueries) {
  Stack s(0.1f, false, 0.2f);
  LayerTable table(s.options, s.meshes, s.slcs);
  table.init_vals(s.data);
  layer_data_t layer;
  // Layer 3 starts at 0.3 mm under a top of 1 mm; half a layer more puts its middle at 350 µm.
  EXPECT_TRUE(table.init_layer_data(3, 0.3f, 1.f, layer));
  EXPECT_EQ(layer.thickness, 100);
  EXPECT_EQ(layer.z, 350);
  EXPECT_EQ(layer.section, nullptr);
  // The middle lies above the top.
  EXPECT_FALSE(table.init_layer_data(10, 0.96f, 1.f, layer));
  // A middle beyond the micrometre range cannot be a layer height.
  EXPECT_EQ(error_of([&] { table.init_layer_data(0, 3e6f, 4e6f, layer); }), "invalid model height.");
}
