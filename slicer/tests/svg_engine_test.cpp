// The engine run from an STL to its SVG layer file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_folder.h"
#include "engine_run.h"
#include "load_files.h"
#include "svg_fixture.h"

namespace zrslicer {
namespace {

// The layer elements are handles into the tree of doc, so the document travels with them.
// layerCount stays at -1, which no real count can equal, until the header has been read.
struct SvgRun {
  int layerCount = -1;
  std::vector<QDomElement> layers;  // the layer groups, background left out
  QDomDocument doc;
};

// Runs the engine in the folder with one -M option per model and reads back the SVG it wrote. The
// checks in here are EXPECTs because gtest's ASSERTs need a function that returns void, so a
// failed run is reported and parsing still goes on.
SvgRun slice_to_svg(const EngineFolder& folder, const std::vector<std::string>& models) {
  std::vector<std::string> args;
  for (const std::string& m : models) {
    args.push_back("-M");
    args.push_back(m);
  }
  // Quotes, an ampersand and angle brackets in the name make each run also check the escaping on
  // the way from the argument to the XML attribute.
  args.insert(args.end(), {"--svg", "out.svg", "--material-name", "Model \"M\" & <grey>"});
  const engine_result_t r = run_engine(folder.dir.path(), args);
  EXPECT_EQ(r.status, 0) << r.out;
  SvgRun run;
  run.doc = parse_svg(read_file(folder.dir.file("out.svg")));
  const QDomElement root = run.doc.documentElement();
  const QDomElement params = root.firstChildElement("printparams");
  EXPECT_EQ(params.attribute("materialname"), "Model \"M\" & <grey>");
  run.layerCount = params.attribute("layercount").toInt();
  run.layers = children(root, "g");
  // The first g element is the background, not a layer. Erasing from an empty vector is undefined,
  // hence the check.
  if (!run.layers.empty()) run.layers.erase(run.layers.begin());
  EXPECT_EQ(run.layers.size(), std::size_t(run.layerCount));
  return run;
}

// 10 mm / 0.05 mm = 200 layers, and with the raft off nothing is added to them.
TEST(SvgEngine, TenMillimetreCubeWithoutRaftGivesTwoHundredLayers) {
  EngineFolder folder("layerHeight = 0.05\n[raft]\nenable = false\n");
  const SvgRun run = slice_to_svg(folder, {"file:cube.stl"});
  ASSERT_EQ(run.layerCount, 200);
  const QDomElement params = run.doc.documentElement().firstChildElement("printparams");
  EXPECT_EQ(params.attribute("layerheight"), "0.05");
  // 200 layers of 0.05 mm × 0.9998 cm².
  EXPECT_NEAR(params.attribute("volume").toDouble(), 0.9998, 1e-4);
  for (int i = 0; i < 200; ++i) {
    SCOPED_TRACE(i);
    const QDomElement& g = run.layers[std::size_t(i)];
    EXPECT_EQ(g.attribute("id").toStdString(), "layer-" + std::to_string(i));
    // The loader moves the faces at -5 mm to -4.999 mm.
    EXPECT_EQ(g.attribute("area"), "0.9998");
    // Given in centimetres: 4 × 9.999 mm = 39.996 mm.
    EXPECT_EQ(g.attribute("perimeter"), "3.9996");
    const std::vector<QDomElement> paths = children(g, "path");
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(paths[0].attribute("style"), "fill:red");
    EXPECT_EQ(paths[0].attribute("fill-rule"), "evenodd");
    std::vector<svg_ring_t> rings;
    ASSERT_TRUE(parse_path(paths[0].attribute("d").toStdString(), rings)) << paths[0].attribute("d").toStdString();
    ASSERT_EQ(rings.size(), 1u);
    EXPECT_TRUE(same_ring(rings[0], Path{{-4999, -4999}, {5000, -4999}, {5000, 5000}, {-4999, 5000}}));
  }
}

// 5 mm of the column stand above the cube, where nothing but support is left. Adding the column
// must therefore leave the layer count as it is for the cube alone.
TEST(SvgEngine, RaftLayersFirstAndNoLayersAboveTheModelForSupportsAlone) {
  EngineFolder folder;  // default configuration: 0.18 mm layers, 0.2 mm raft
  // A post-support column 15 mm high beside the 10 mm cube.
  LeBytes{stl_binary(box_triangles({20, -0.5f, 0}, {21, 0.5f, 15}))}.save(folder.dir.file("column.stl"));
  const SvgRun cube = slice_to_svg(folder, {"file:cube.stl"});
  const SvgRun both = slice_to_svg(folder, {"file:cube.stl", "file:column.stl*type:post-support"});
  EXPECT_EQ(both.layerCount, cube.layerCount);

  // Two layers start below the raft's 0.2 mm; the model follows them.
  const int raft = 2;
  ASSERT_GT(cube.layerCount, raft);
  // 10 mm / 0.18 mm = 55.6, so the cube needs a 56th layer, which starts at 9.9 mm.
  EXPECT_EQ(cube.layerCount, raft + 56);
  for (int i = raft; i < both.layerCount; ++i) {
    SCOPED_TRACE(i);
    const QDomElement& g = both.layers[std::size_t(i)];
    // One path for the cube and one for the column, which stand 15 mm apart.
    EXPECT_EQ(children(g, "path").size(), 2u);
    // The cube and the 1 mm × 0.999 mm column.
    EXPECT_NEAR(g.attribute("area").toDouble(), 0.9998 + 0.00999, 5e-4);
  }
}

// Uncut, 100000 mm / 0.1 mm would mean a million layers; 20 mm / 0.1 mm leaves 200.
TEST(SvgEngine, ModelsTallerThanThePrinterAreCutAtTheBuildHeight) {
  // A 284-byte tetrahedron 100 m tall on a printer 20 mm high.
  EngineFolder folder("layerHeight = 0.1\n[raft]\nenable = false\n[poly2img]\nsizeZ = 20\n");
  const corner_t a{0, 0, 0}, b{10, 0, 0}, c{0, 10, 0}, top{2, 2, 100000};
  // Four faces over shared corners close the mesh, each wound so that its normal points outwards.
  LeBytes{stl_binary({{a, c, b}, {a, b, top}, {b, c, top}, {c, a, top}})}.save(folder.dir.file("tall.stl"));
  const engine_result_t r = run_engine(folder.dir.path(), {"-M", "file:tall.stl", "--svg", "out.svg"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("warning: mesh model 1 (tall.stl) reaches 100000.000 mm above the platform, over the build "
                       "height of 20.000 mm; what lies above is left out.\n"),
            std::string::npos)
      << r.out;
  const QDomDocument doc = parse_svg(read_file(folder.dir.file("out.svg")));
  EXPECT_EQ(doc.documentElement().firstChildElement("printparams").attribute("layercount"), "200");
  // Within the build height nothing is said.
  const engine_result_t low = run_engine(folder.dir.path(), {"-M", "file:cube.stl", "--svg", "out.svg"});
  ASSERT_EQ(low.status, 0) << low.out;
  EXPECT_EQ(low.out.find("warning"), std::string::npos) << low.out;
}

}  // namespace
}  // namespace zrslicer
