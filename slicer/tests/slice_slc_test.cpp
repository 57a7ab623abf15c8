#include "zrslicer/slice_slc.h"

#include <gtest/gtest.h>

#include <string>

#include "slice_fixtures.h"
#include "zrslicer/polygon.h"

using namespace zrslicer;

namespace {

// `layers` layers of one square contour (mm), closed as SLC files close it.
SlcData square_column(float firstZ, float thickness, int layers, float size) {
  const float h = size / 2;
  SlcData slc;
  slc.firstZ = firstZ;
  slc.thickness = thickness;
  slc.layers.assign(size_t(layers), {{{-h, -h}, {h, -h}, {h, h}, {-h, h}, {-h, -h}}});
  return slc;
}

std::string label_bytes() { return name_file(300.f, {{150.f, {{{0, 0}, {100, 0}, {50, -200}}}}}); }

}  // namespace

TEST(SliceSlc, LayerHeightsRoundDownToTheirSlcLayer) {
  const struct {
    float firstZ;
    int32_t z;
    int64_t layer;
  } cases[] = {
      {0.f, 25, 0}, {0.f, 75, 0}, {0.f, 125, 1}, {0.f, 275, 2}, {0.f, 325, -1},
      // Just below the first SLC layer: none, not layer 0.
      {0.1f, 75, -1}, {0.1f, 100, 0}, {0.1f, 125, 0}, {0.3f, 25, -1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SliceSlc::slcLayerIndex(square_column(c.firstZ, 0.1f, 3, 1), c.z), c.layer)
        << "firstZ " << c.firstZ << ", z " << c.z;
}

TEST(SliceSlc, SlcVolumesFollowTheMeshVolumesInModelOrder) {
  SliceHarness h;
  h.data.config.layerHeight = 0.05f;
  h.data.config.dimension.enable = true;
  h.data.config.dimension.outerOfs = 0.1f;
  h.addSlc(square_column(0.f, 0.1f, 20, 5), obj_type_t::general, memory_file(label_bytes()));
  h.addMesh(box_triangles({-5, -5, 0}, {5, 5, 10}));
  // Compensated as material although it makes holes.
  h.addSlc(square_column(0.1f, 0.1f, 10, 2), obj_type_t::makeHole, memory_file(label_bytes()));
  h.run();

  ASSERT_EQ(h.data.layers.size(), 200u);
  ASSERT_EQ(h.data.names.size(), 3u);
  EXPECT_TRUE(h.data.names[0].isEmpty());  // the mesh has no label
  EXPECT_FALSE(h.data.names[1].isEmpty());
  EXPECT_FALSE(h.data.names[2].isEmpty());

  const auto column = volume_outlines(h.data, 1);
  const auto holes = volume_outlines(h.data, 2);
  for (size_t i = 0; i < h.data.layers.size(); ++i) {
    SCOPED_TRACE("layer " + std::to_string(i));
    const std::vector<volume_data_t>& v = h.data.layers[i].volumes;
    ASSERT_EQ(v.size(), 3u);
    EXPECT_EQ(v[0].type, volume_type_t::general);
    EXPECT_EQ(v[1].type, volume_type_t::general);
    EXPECT_EQ(v[2].type, volume_type_t::makeHole);
    EXPECT_EQ(v[0].parts.size(), 1u);
    // 20 SLC layers of 0.1 mm cover the first 40 layers of 0.05 mm.
    if (i < 40) {
      ASSERT_EQ(column[i].size(), 1u);
      EXPECT_EQ(Polygon::aabb(column[i][0]), AABB2i(-2600, -2600, 2600, 2600));
    } else {
      EXPECT_TRUE(column[i].empty());
    }
    // Starts at 0.1 mm: layers 0 and 1 (z 25, 75 µm) lie below it.
    if (i >= 2 && i < 22) {
      ASSERT_EQ(holes[i].size(), 1u);
      EXPECT_EQ(Polygon::aabb(holes[i][0]), AABB2i(-1100, -1100, 1100, 1100));
    } else {
      EXPECT_TRUE(holes[i].empty());
    }
  }
}
