// The raft as the engine writes it into the SVG layer file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_folder.h"
#include "engine_run.h"
#include "load_files.h"
#include "svg_fixture.h"

namespace zrslicer {
namespace {

// The rings of every path of every layer group, the background left out.
std::vector<std::vector<std::vector<svg_ring_t>>> layer_rings(const EngineFolder& folder,
                                                               const std::vector<std::string>& args) {
  const engine_result_t r = run_engine(folder.dir.path(), args);
  EXPECT_EQ(r.status, 0) << r.out;
  const QDomDocument doc = parse_svg(read_file(folder.dir.file("out.svg")));
  std::vector<QDomElement> groups = children(doc.documentElement(), "g");
  std::vector<std::vector<std::vector<svg_ring_t>>> out;
  for (std::size_t g = 1; g < groups.size(); ++g) {
    std::vector<std::vector<svg_ring_t>> paths;
    for (const QDomElement& path : children(groups[g], "path")) {
      std::vector<svg_ring_t> rings;
      EXPECT_TRUE(parse_path(path.attribute("d").toStdString(), rings));
      paths.push_back(rings);
    }
    out.push_back(paths);
  }
  return out;
}

TEST(RaftEngine, PlatformHoleBesideTheCubeGoesThroughEveryRaftLayer) {
  EngineFolder folder;  // 0.18 mm layers, a 0.2 mm raft of two layers
  const auto layers = layer_rings(folder, {"-M", "file:cube.stl", "--plat-holes", "8,8,1;0,0,1", "--svg", "out.svg"});
  ASSERT_GT(layers.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(layers[i].size(), 1u);
    const std::vector<svg_ring_t>& rings = layers[i][0];
    // The cube's first layer grown by the 5 mm margin, and the hole at (8, 8) only.
    ASSERT_EQ(rings.size(), 2u);
    EXPECT_TRUE(same_ring(rings[0], Path{{-9999, -9999}, {10000, -9999}, {10000, 10000}, {-9999, 10000}}));
    EXPECT_EQ(rings[1].size(), 32u);
  }
  // The model layers hold the cube alone: no label, no bevel.
  for (std::size_t i = 2; i < layers.size(); ++i) EXPECT_EQ(layers[i].size(), 1u) << i;
}

TEST(RaftEngine, LabelStandsOnTheRaftInTheLowestModelLayers) {
  EngineFolder folder("layerHeight = 0.05\n");
  const auto layers = layer_rings(folder, {"-M", "file:cube.stl*name:label.name", "--svg", "out.svg"});
  // Four raft layers, then 0.2 mm of text in four model layers beside the
  // cube: one path for the cube and one per letter. The 2.5 mm letters and
  // the 5 mm gap after each name fit eight times on the 55.7 mm ring.
  ASSERT_GT(layers.size(), 9u);
  for (std::size_t i = 0; i < layers.size(); ++i)
    EXPECT_EQ(layers[i].size(), (i >= 4 && i < 8) ? 9u : 1u) << i;
}

TEST(RaftEngine, DrainHoleThroughTheCubeIsAnInnerRingAndIsNotDrawnItself) {
  EngineFolder folder("layerHeight = 0.5\n[raft]\nenable = false\n");
  // A 2 mm square drain through the whole cube, sticking out above it.
  LeBytes{stl_binary(box_triangles({-1, -1, -1}, {1, 1, 12}))}.save(folder.dir.file("drain.stl"));
  const auto layers = layer_rings(folder, {"-M", "file:cube.stl", "-M", "file:drain.stl*type:make-hole", "--svg", "out.svg"});
  // Nothing of the drain above the cube's 20 layers.
  ASSERT_EQ(layers.size(), 20u);
  for (std::size_t i = 0; i < layers.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(layers[i].size(), 1u);
    ASSERT_EQ(layers[i][0].size(), 2u);
    EXPECT_TRUE(same_ring(layers[i][0][1], Path{{-999, 1000}, {1000, 1000}, {1000, -999}, {-999, -999}}));
  }
}

}  // namespace
}  // namespace zrslicer
