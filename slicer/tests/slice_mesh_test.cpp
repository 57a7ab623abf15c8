/*
 * Slices boxes, tunnels and a torus and checks the rings, volumes and warnings that the mesh stage
 * leaves behind. Most tests run through SliceHarness; the first goes through the configuration and
 * model loaders, and the last calls the stage directly for one batch. The SliceSegments tests call
 * static helpers of Slice on bare numbers, below the level of whole layers. Each cutting plane
 * lies in the middle of its layer, which fixes the layer counts and heights expected here.
 * Outlines have positive area and holes negative, in µm².
 */
#include "zrslicer/slice.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model_fixtures.h"
#include "slice_fixtures.h"
#include "test_dir.h"
#include "zrslicer/disk_file.h"
#include "zrslicer/layer_table.h"
#include "zrmesh/Parallel.h"
#include "zrslicer/polygon.h"
#include "zrslicer/progress_mgr.h"
#include "zrslicer/zr_slicer.h"

using namespace zrslicer;

namespace {

// One counter-clockwise square ring of the given box (µm) in one part.
void expect_square(const PolygonParts& parts, const AABB2i& box) {
  // ASSERT leaves only this helper and not the calling test; it is here to guard the indexing
  // below.
  ASSERT_EQ(parts.size(), 1u);
  ASSERT_EQ(parts[0].size(), 1u);
  const Path& ring = parts[0][0];
  // A side made of two triangles is cut into two pieces in one line, so four points also means
  // that such pieces were merged. With the box and its full area, only the box itself fits, and
  // the positive area demands counter-clockwise order.
  EXPECT_EQ(ring.size(), 4u);
  EXPECT_EQ(Polygon::aabb(ring), box);
  EXPECT_DOUBLE_EQ(Polygon::area(ring), double(box.maxX - box.minX) * double(box.maxY - box.minY));
}

// The meshes of the harness are rounded to µm, so their cubes keep the full ±5000, unlike the cube
// read from a file below.
const AABB2i k_tenMm(-5000, -5000, 5000, 5000);

std::vector<triangle_t> ten_mm_cube() { return box_triangles({-5, -5, 0}, {5, 5, 10}); }

}  // namespace

TEST(SliceMesh, TenMillimetreCubeFromItsFileGivesTwoHundredSquareLayers) {
  TestDir dir;
  write_cube_stl(dir.file("cube.stl"), 10.f);
  dir.write("c.cfg", "layerHeight = 0.05\n[raft]\nenable = false\n");
  opt_data_t o;
  o.config = std::make_shared<DiskFile>(dir.file("c.cfg"));
  o.models.emplace_back();
  o.models[0].file = std::make_shared<DiskFile>(dir.file("cube.stl"));

  slice_data_t data;
  testing::internal::CaptureStdout();
  // The configuration must be loaded first, since both the progress set-up and the slicing read
  // data.config.
  ZRSlicer::load_config(o, data);
  ProgressMgr::init(o, data.config);
  ZRSlicer::load_model_and_slice(o, data);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(warning_lines(out).empty()) << out;

  ASSERT_EQ(data.layers.size(), 200u);
  EXPECT_TRUE(data.raftLayers.empty());
  const std::vector<PolygonParts> outlines = volume_outlines(data, 0);
  for (size_t i = 0; i < data.layers.size(); ++i) {
    SCOPED_TRACE("layer " + std::to_string(i));
    // Planes lie at mid-layer: 25 µm for the first layer and 9975 µm for the last, both inside the
    // cube.
    EXPECT_EQ(data.layers[i].z, int32_t(25 + 50 * i));
    ASSERT_EQ(data.layers[i].volumes.size(), 1u);
    EXPECT_EQ(data.layers[i].volumes[0].type, volume_type_t::general);
    EXPECT_EQ(data.layers[i].volumes[0].parts[0].flag, 0);
    // The loaders add 0.00005 mm before truncating: -5 mm is -4999 µm.
    expect_square(outlines[i], AABB2i(-4999, -4999, 5000, 5000));
    // The side is 9999 µm long, and 9999 × 9999 µm² is 99.980001 mm².
    EXPECT_DOUBLE_EQ(Polygon::area(outlines[i][0]) * 1e-6, 99.980001);
  }
}

TEST(SliceMesh, TunnelIsAClockwiseHoleInsideTheCounterClockwiseOutline) {
  SliceHarness h;
  h.data.config.layerHeight = 0.1f;
  h.addMesh(tunnel_triangles(10, 4, 2));
  h.run();
  ASSERT_EQ(h.data.layers.size(), 20u);
  for (const PolygonParts& parts : volume_outlines(h.data, 0)) {
    ASSERT_EQ(parts.size(), 1u);
    // Ring 0 is the outline and the rings after it are its holes; the tests below count on that
    // order.
    ASSERT_EQ(parts[0].size(), 2u);
    EXPECT_EQ(Polygon::aabb(parts[0][0]), k_tenMm);
    EXPECT_DOUBLE_EQ(Polygon::area(parts[0][0]), 1e8);
    EXPECT_EQ(Polygon::aabb(parts[0][1]), AABB2i(-2000, -2000, 2000, 2000));
    // The tunnel is 4000 µm wide, so its area is 16e6 µm², negative because a hole runs clockwise.
    EXPECT_DOUBLE_EQ(Polygon::area(parts[0][1]), -16e6);
  }
}

TEST(SliceMesh, SizeCompensationFromTheConfigurationMovesBothWallsOutwards) {
  // A positive offset adds material on either wall. With 0.05 mm the hole's half width shrinks
  // from 2000 to 1950 and the outer one grows from 5000 to 5050; an inner offset of -0.1 widens
  // the hole to 2100.
  const struct {
    float inner, outer;
    int64_t outerHalf, holeHalf;
  } cases[] = {
      {0.05f, 0.05f, 5050, 1950},  // 10.1 mm with a 3.9 mm hole
      {0.05f, 0.1f, 5100, 1950},
      {-0.1f, 0.f, 5000, 2100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.inner) + " / " + std::to_string(c.outer));
    SliceHarness h;
    h.data.config.layerHeight = 0.5f;
    h.data.config.dimension.enable = true;
    h.data.config.dimension.innerOfs = c.inner;
    h.data.config.dimension.outerOfs = c.outer;
    h.addMesh(tunnel_triangles(10, 4, 2));
    h.run();
    ASSERT_EQ(h.data.layers.size(), 4u);
    for (const PolygonParts& parts : volume_outlines(h.data, 0)) {
      ASSERT_EQ(parts.size(), 1u);
      ASSERT_EQ(parts[0].size(), 2u);
      const int64_t o = c.outerHalf, i = c.holeHalf;
      EXPECT_EQ(Polygon::aabb(parts[0][0]), AABB2i(-o, -o, o, o));
      // Only the box and the direction of each ring are checked here, not the exact area.
      EXPECT_GT(Polygon::area(parts[0][0]), 0);
      EXPECT_EQ(Polygon::aabb(parts[0][1]), AABB2i(-i, -i, i, i));
      EXPECT_LT(Polygon::area(parts[0][1]), 0);
    }
  }
}

TEST(SliceMesh, BrokenContoursAreLinkedOrDroppedWithAWarning) {
  std::vector<triangle_t> flipped = ten_mm_cube();
  flipped[4] = reversed(flipped[4]);  // half of the side at y = -5
  std::vector<triangle_t> missing = ten_mm_cube();
  // Takes out the same half side completely. Each layer then has a gap shorter than the 10 mm
  // side, which a maxGap of 15 can bridge in a straight line and one of 0 cannot.
  missing.erase(missing.begin() + 4);

  const struct {
    const char* what;
    std::vector<triangle_t> mesh;
    bool link;
    float maxGap;
    bool closes;
  } cases[] = {
      // Its cuts run backwards and its edges pair with nothing, yet every
      // end meets another end exactly.
      {"reversed face, exact linking only", flipped, true, 0.f, true},
      {"reversed face, linking off", flipped, false, 15.f, false},
      {"missing face, bridged across the gap", missing, true, 15.f, true},
      {"missing face, no gap allowed", missing, true, 0.f, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SliceHarness h;
    h.data.config.layerHeight = 0.5f;
    h.data.config.fixOpenPoly.enable = c.link;
    h.data.config.fixOpenPoly.maxGapDist = c.maxGap;
    h.addMesh(c.mesh);
    const std::vector<std::string> warnings = warning_lines(h.run());
    ASSERT_EQ(h.data.layers.size(), 20u);
    for (const PolygonParts& parts : volume_outlines(h.data, 0)) {
      // A contour that stays open is dropped as a whole, so the layer keeps its volume but has no
      // part in it.
      if (c.closes)
        expect_square(parts, k_tenMm);
      else
        EXPECT_TRUE(parts.empty());
    }
    if (c.closes) {
      EXPECT_TRUE(warnings.empty());
    } else {
      // All 20 layers are broken, yet they are reported together in a single line that counts
      // them.
      ASSERT_EQ(warnings.size(), 1u);
      EXPECT_EQ(warnings[0].rfind("warning: mesh model 1: ", 0), 0u) << warnings[0];
      EXPECT_NE(warnings[0].find(" in 20 layers could not be closed"), std::string::npos) << warnings[0];
    }
  }
}

TEST(SliceMesh, PlaneThroughSharedVerticesStillGivesTheWholeSquare) {
  SliceHarness h;
  h.data.config.layerHeight = 0.1f;
  // Without linking, so the chaining alone has to absorb the cuts of
  // length zero at the fan centres (layer 4 lies at 450 µm).
  h.data.config.fixOpenPoly.enable = false;
  h.addMesh(fanned_box_triangles(10, 1, 0.45f));
  const std::string out = h.run();
  EXPECT_TRUE(warning_lines(out).empty()) << out;
  ASSERT_EQ(h.data.layers.size(), 10u);
  // Makes sure that the plane really meets the fan centres: 50 + 4 × 100 = 450 µm. With another
  // layer height the test would pass without touching the special case.
  ASSERT_EQ(h.data.layers[4].z, 450);
  for (const PolygonParts& parts : volume_outlines(h.data, 0)) expect_square(parts, k_tenMm);
}

TEST(SliceMesh, EveryLayerHoldsOneVolumePerMeshInModelOrder) {
  SliceHarness h;
  h.data.config.layerHeight = 0.5f;
  h.addMesh(ten_mm_cube());
  h.addMesh(box_triangles({10, 10, 0}, {12, 12, 2}), obj_type_t::postSupport);
  h.run();
  ASSERT_EQ(h.data.layers.size(), 20u);
  const std::vector<PolygonParts> tall = volume_outlines(h.data, 0);
  const std::vector<PolygonParts> shorter = volume_outlines(h.data, 1);
  for (size_t i = 0; i < h.data.layers.size(); ++i) {
    SCOPED_TRACE("layer " + std::to_string(i));
    ASSERT_EQ(h.data.layers[i].volumes.size(), 2u);
    EXPECT_EQ(h.data.layers[i].volumes[0].type, volume_type_t::general);
    EXPECT_EQ(h.data.layers[i].volumes[1].type, volume_type_t::postSupport);
    expect_square(tall[i], k_tenMm);
    // The mesh is 2 mm high, so the planes at 250, 750, 1250 and 1750 µm cut it and the next one,
    // at 2250, passes above.
    if (i < 4)
      expect_square(shorter[i], AABB2i(10000, 10000, 12000, 12000));
    else
      EXPECT_TRUE(shorter[i].empty());  // above the short mesh, still its volume
  }
}

TEST(SliceMesh, MeshesBelowThePlatformAreReported) {
  const struct {
    const char* what;
    std::vector<triangle_t> mesh;
    const char* warning;
    size_t layersWithParts;
  } cases[] = {
      {"partly below", box_triangles({-5, -5, -2}, {5, 5, 8}),
       "warning: mesh model 2 reaches 2.000 mm below the platform (z = 0); that part is left out.", 16},
      {"wholly below", box_triangles({-5, -5, -12}, {5, 5, -2}),
       "warning: mesh model 2 lies below the platform (z = 0) and is left out.", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SliceHarness h;
    h.data.config.layerHeight = 0.5f;
    // This cube provides 20 layers even when the second mesh lies wholly below the platform, and
    // it makes the mesh under test model 2 in the warnings.
    h.addMesh(ten_mm_cube());
    h.addMesh(c.mesh);
    const std::vector<std::string> warnings = warning_lines(h.run());
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], c.warning);
    size_t withParts = 0;
    for (const PolygonParts& parts : volume_outlines(h.data, 1)) withParts += parts.empty() ? 0 : 1;
    // What remains above the platform reaches 8 mm, which is 16 layers of 0.5 mm.
    EXPECT_EQ(withParts, c.layersWithParts);
  }
}

TEST(SliceMesh, OutputDoesNotDependOnTheNumberOfThreads) {
  // Enough triangles for several scan tasks.
  const std::vector<triangle_t> torus = torus_triangles(20, 5, 400, 100);
  // 400 × 100 cells of two triangles make 80000.
  ASSERT_GT(torus.size(), 65536u);
  std::vector<std::vector<PolygonParts>> results;
  for (unsigned workers : {1u, 7u}) {
    zrmesh::setThreadLimit(workers);
    SliceHarness h;
    h.data.config.layerHeight = 0.2f;
    h.addMesh(torus);
    h.run();
    results.push_back(volume_outlines(h.data, 0));
  }
  // The limit outlives the harness, so it is reset before the ASSERTs below can leave the test
  // early.
  zrmesh::setThreadLimit(0);
  // The torus is twice its tube radius high, 10 mm, which gives 50 layers of 0.2 mm.
  ASSERT_EQ(results[0].size(), 50u);
  for (const PolygonParts& parts : results[0]) {
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0].size(), 2u);  // the ring with its hole
  }
  // An exact comparison: the order of parts and rings and the starting point of each ring must
  // agree too, not only the shapes.
  EXPECT_EQ(results[0], results[1]);
}

TEST(SliceSegments, CutsFollowTheWindingAndTheLowerEndOfEachEdge) {
  // The one plane that all the triangles are cut with. A vertex on it counts as lying above, which
  // decides the cases that touch it: two vertices on the plane give a cut only if the third is
  // below. An edge lying in the plane between a lower and an upper triangle is therefore cut once,
  // not twice or never.
  const int32_t m = 500;
  using P = Slice::point_t;
  const struct {
    const char* what;
    std::vector<Point3i32> v;
    bool cut;
    P start, end;
  } cases[] = {
      {"side facing -y, cut runs +x", {{0, 0, 0}, {1000, 0, 0}, {1000, 0, 1000}}, true, {500, 0}, {1000, 0}},
      {"lone vertex below", {{0, 0, 0}, {1000, 0, 1000}, {0, 0, 1000}}, true, {0, 0}, {500, 0}},
      {"flat in the plane", {{0, 0, m}, {100, 0, m}, {0, 100, m}}, false, {}, {}},
      {"two on the plane, third below", {{0, 0, 0}, {100, 0, m}, {0, 100, m}}, true, {0, 100}, {100, 0}},
      {"two on the plane, third above", {{0, 0, 900}, {100, 0, m}, {0, 100, m}}, false, {}, {}},
      {"one on the plane, others above", {{0, 0, m}, {100, 0, 900}, {0, 100, 900}}, false, {}, {}},
      {"one on the plane, others below", {{7, 8, m}, {100, 0, 0}, {0, 100, 0}}, true, {7, 8}, {7, 8}},
      // -7 + 7 × 250 / 500 truncates to -4; from the upper end it would be -3.
      {"from the lower end, truncated", {{-7, 0, 250}, {0, 0, 750}, {-7, 100, 750}}, true, {-7, 50}, {-4, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Point3i32> vertices = c.v;
    std::vector<tri_face_t> faces(1);
    faces[0].vertex[0] = 0;
    faces[0].vertex[1] = 1;
    faces[0].vertex[2] = 2;
    std::vector<Slice::segment_list_t> lists(1);
    // Points are computed from the lower end of an edge whatever the order of the corners, so two
    // triangles sharing an edge get the same point despite truncation, and their cuts can be
    // chained.
    Slice::instrectFace(vertices, faces, 0, 0, 1, {m}, lists);
    if (!c.cut) {
      EXPECT_TRUE(lists[0].empty());
      continue;
    }
    ASSERT_EQ(lists[0].size(), 1u);
    EXPECT_EQ(lists[0][0].face, 0);
    EXPECT_EQ(lists[0][0].start, c.start);
    EXPECT_EQ(lists[0][0].end, c.end);
  }
}

// The range runs from lo up to but not including hi, and first and end clip it to the batch. A
// triangle from 75 to 125 touches two planes exactly and gets 1 to 3; one from 0 to 300 in the
// batch 2 to 3 gets layer 2 alone.
TEST(SliceSegments, LayerRangeIncludesBothEndsWithinTheBatch) {
  const std::vector<int32_t> z = {25, 75, 125, 175};
  const struct {
    int32_t z1, z2, z3, first, end, lo, hi;
  } cases[] = {
      {75, 125, 100, 0, 4, 1, 3}, {76, 124, 100, 0, 4, 2, 2}, {0, 25, 10, 0, 4, 0, 1},
      {175, 300, 200, 0, 4, 3, 4}, {0, 300, 100, 2, 3, 2, 3}, {0, 20, 10, 0, 4, 0, 0},
      {180, 200, 190, 0, 4, 4, 4},
  };
  for (const auto& c : cases) {
    int32_t lo = -1, hi = -1;
    Slice::getLayerRange(c.z1, c.z2, c.z3, c.first, c.end, z, lo, hi);
    EXPECT_EQ(hi - lo, c.hi - c.lo) << c.z1 << ".." << c.z2;
    // For an empty range only hi - lo = 0 matters, as no layer is visited wherever lo stands.
    if (c.hi > c.lo) {
      EXPECT_EQ(lo, c.lo) << c.z1 << ".." << c.z2;
    }
  }
}

// A quarter of 10 layers is 2.5 and gives 3, while 1000 layers stop at the cap of 100. No layers
// still give 1, so the batch size does not become zero.
TEST(SliceSegments, BatchesOfAQuarterOfTheLayersUpToAHundred) {
  const struct {
    size_t layers;
    int32_t batch;
  } cases[] = {{0, 1}, {1, 1}, {10, 3}, {399, 100}, {400, 100}, {1000, 100}};
  for (const auto& c : cases) EXPECT_EQ(Slice::batchSize(c.layers), c.batch) << c.layers;
}

TEST(SliceMesh, OneBatchCutAloneMatchesTheWholeStage) {
  opt_data_t options;
  options.models.emplace_back();
  std::vector<triangle_t> triangles = tunnel_triangles(10, 4, 1);
  triangles[3] = reversed(triangles[3]);  // something to link, too
  // Gives both runs equal input but separate meshes and layers, so neither can affect the other.
  // The models point into options, which must outlive the two Slice objects.
  auto prepare = [&](loaded_models_t& models, slice_data_t& data) {
    data.config.layerHeight = 0.1f;
    data.config.raft.enable = false;
    models.meshes.push_back(mesh_of(triangles));
    models.meshModels.push_back(&options.models[0]);
    LayerTable(options, models.meshes, models.slcs).doCraft(data);
  };
  loaded_models_t wholeModels, batchModels;
  slice_data_t whole, batch;
  prepare(wholeModels, whole);
  prepare(batchModels, batch);
  ASSERT_EQ(whole.layers.size(), 10u);

  testing::internal::CaptureStdout();
  Slice(wholeModels).doCraft(whole);
  Slice alone(batchModels);
  // The call below bypasses doCraft, so the settings have to be handed over here first.
  alone.initVals(batch.config);
  // Cuts layers 3, 4 and 5; the end, 6, is not included.
  alone.processVolume(batchModels.meshes[0], options.models[0], 3, 6, 1.0, batch);
  testing::internal::GetCapturedStdout();

  for (size_t i = 0; i < 10; ++i) {
    SCOPED_TRACE("layer " + std::to_string(i));
    if (i < 3 || i >= 6) {
      // Layers outside the batch get no volume at all, not even an empty one.
      EXPECT_TRUE(batch.layers[i].volumes.empty());
      continue;
    }
    ASSERT_EQ(batch.layers[i].volumes.size(), 1u);
    ASSERT_EQ(whole.layers[i].volumes[0].parts.size(), 1u);
    // Compares the whole map of polygons, so a batch must give the same points as the full run,
    // wherever the batch borders fall.
    EXPECT_EQ(batch.layers[i].volumes[0].parts[0].polys, whole.layers[i].volumes[0].parts[0].polys);
  }
}
