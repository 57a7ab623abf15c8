// Drain holes cut out of the model layers.
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "layer_fixture.h"
#include "polygon_test_shapes.h"
#include "slice_fixtures.h"
#include "zrslicer/make_hole.h"
#include "zrslicer/polygon.h"

namespace zrslicer {
namespace {

using namespace layers;
using namespace shapes;

// An upright prism of `sides` faces around the z axis, radius r, z in [z0, z1].
std::vector<triangle_t> prism_triangles(float cx, float cy, float r, int sides, float z0, float z1) {
  // Each side gives four triangles: two for the wall and one wedge each for top and bottom, so 24
  // sides make 96. All are wound to face outward, which keeps the body closed and its edges
  // paired.
  std::vector<triangle_t> out;
  for (int k = 0; k < sides; ++k) {
    const double a0 = 2 * M_PI * k / sides, a1 = 2 * M_PI * (k + 1) / sides;
    const corner_t b0 = {cx + r * float(std::cos(a0)), cy + r * float(std::sin(a0)), z0};
    const corner_t b1 = {cx + r * float(std::cos(a1)), cy + r * float(std::sin(a1)), z0};
    const corner_t t0 = {b0[0], b0[1], z1}, t1 = {b1[0], b1[1], z1};
    out.push_back({b0, b1, t1});
    out.push_back({b0, t1, t0});
    out.push_back({corner_t{cx, cy, z1}, t0, t1});
    out.push_back({corner_t{cx, cy, z0}, b1, b0});
  }
  return out;
}

// Only the types are filled in. MakeHole looks at them to see whether there is a hole model at
// all; the shapes come from the layers.
opt_data_t options_with(std::vector<obj_type_t> types) {
  opt_data_t o;
  for (obj_type_t t : types) {
    opt_model_t m;
    m.type = t;
    o.models.push_back(m);
  }
  return o;
}

TEST(MakeHole, CylinderThroughCubeBecomesInnerRingOfEveryLayer) {
  SliceHarness h;
  h.data.config.layerHeight = 0.1f;
  h.addMesh(box_triangles({-5, -5, 0}, {5, 5, 10}));
  h.addMesh(prism_triangles(1, 1, 2, 24, -1, 11), obj_type_t::makeHole);
  h.run();
  // The hole body reaches 1 mm above the cube.
  ASSERT_EQ(h.data.layers.size(), 110u);

  opt_data_t options = options_with({obj_type_t::general, obj_type_t::makeHole});
  // The areas have to be taken first, because doCraft changes the layers in place. Layers 0 to 99
  // are the 10 mm of the cube; those above hold only the hole body.
  std::vector<double> before;
  for (std::size_t i = 0; i < 100; ++i)
    before.push_back(Polygon::area(h.data.layers[i].volumes[0].parts.at(0).polys.at(part_polygon_type_t::outline)));
  MakeHole(options).doCraft(h.data);

  for (std::size_t i = 0; i < 100; ++i) {
    const layer_data_t& layer = h.data.layers[i];
    // Volumes follow the order of the addMesh calls: 0 is the cube, 1 the hole body.
    ASSERT_EQ(layer.volumes.size(), 2u);
    ASSERT_EQ(layer.volumes[0].parts.size(), 1u);
    const Polygons& cut = layer.volumes[0].parts[0].polys.at(part_polygon_type_t::outline);
    ASSERT_EQ(cut.size(), 2u);
    EXPECT_GT(Polygon::area(cut[0]), 0);
    EXPECT_LT(Polygon::area(cut[1]), 0);
    // The axis of the hole is at 1 mm, 1 mm. That point lies inside the inner ring taken alone,
    // but outside the outline as a whole, where the negative ring takes its area away.
    EXPECT_TRUE(Polygon::pointInPolygon(cut[1], IntPoint(1000, 1000)));
    EXPECT_FALSE(Polygon::pointInPolygon(cut, IntPoint(1000, 1000)));
    const Polygons& hole = layer.volumes[1].parts.at(0).polys.at(part_polygon_type_t::outline);
    // The plain difference holds because the hole, from -1 to 3 mm in x and y, lies wholly inside
    // the cube.
    EXPECT_NEAR(Polygon::area(cut), before[i] - Polygon::area(hole), 1.0);
    // The hole body itself stays as it was.
    EXPECT_EQ(layer.volumes[1].type, volume_type_t::makeHole);
    EXPECT_EQ(layer.volumes[1].parts.size(), 1u);
  }
}

// The type of each volume in the layer decides whether it is cut. The die is cut although the
// options name no die model, and the hole volume is not cut by itself.
TEST(MakeHole, CutsOnlyGeneralAndDieParts) {
  const Polygons whole{centred(10000)};
  const Polygons notch{square(3000, -1000, 4000)};
  auto build = [&] {
    return layer(100, {volume(volume_type_t::general, {part(whole)}),
                       volume(volume_type_t::dentalDie, {part(whole)}),
                       volume(volume_type_t::postSupport, {part(whole)}),
                       volume(volume_type_t::raft, {part(whole)}),
                       volume(volume_type_t::makeHole, {part(notch)})});
  };
  slice_data_t data;
  data.layers = {build(), build()};
  MakeHole(options_with({obj_type_t::general, obj_type_t::makeHole})).doCraft(data);
  for (const layer_data_t& l : data.layers) {
    // The whole square ends at x = 5000 and the notch starts at 3000, so only 2000 of its 4000
    // width overlaps: 100e6 - 8e6 = 92e6.
    const double notched = 100e6 - 2000.0 * 4000.0;
    EXPECT_DOUBLE_EQ(Polygon::area(l.volumes[0].parts[0].polys.at(part_polygon_type_t::outline)), notched);
    EXPECT_DOUBLE_EQ(Polygon::area(l.volumes[1].parts[0].polys.at(part_polygon_type_t::outline)), notched);
    EXPECT_DOUBLE_EQ(Polygon::area(l.volumes[2].parts[0].polys.at(part_polygon_type_t::outline)), 100e6);
    EXPECT_DOUBLE_EQ(Polygon::area(l.volumes[3].parts[0].polys.at(part_polygon_type_t::outline)), 100e6);
    EXPECT_EQ(l.volumes[4].parts[0].polys.at(part_polygon_type_t::outline), notch);
  }
}

TEST(MakeHole, HoleCoveringAPartRemovesItAndKeepsTheOthers) {
  layer_data_t l = layer(100, {volume(volume_type_t::general, {part({square(0, 0, 1000)}),
                                                               part({square(5000, 0, 1000)}),
                                                               part({square(9000, 0, 1000)})}),
                               volume(volume_type_t::makeHole, {part({square(4000, -1000, 3000)})})});
  // The holes are gathered from the layer first and then subtracted. The hole spans 4000 to 7000
  // in x and swallows the part at 5000 to 6000; that part is erased, so the third one moves up to
  // index 1.
  MakeHole::diff_holes(l, MakeHole::get_holes_info(l));
  ASSERT_EQ(l.volumes[0].parts.size(), 2u);
  EXPECT_EQ(l.volumes[0].parts[0].polys.at(part_polygon_type_t::outline), Polygons{square(0, 0, 1000)});
  EXPECT_EQ(l.volumes[0].parts[1].polys.at(part_polygon_type_t::outline), Polygons{square(9000, 0, 1000)});
}

TEST(MakeHole, NothingWithoutAMakeHoleModel) {
  slice_data_t data;
  data.layers = {layer(100, {volume(volume_type_t::general, {part({centred(10000)})}),
                             volume(volume_type_t::makeHole, {part({centred(20000)})})})};
  // The hole volume would cover the part completely, so the part survives only because no model in
  // the options has the type makeHole.
  MakeHole(options_with({obj_type_t::general, obj_type_t::postSupport})).doCraft(data);
  EXPECT_EQ(data.layers[0].volumes[0].parts.size(), 1u);
}

TEST(MakeHole, PartWithoutOutlineIsAnError) {
  slice_data_t data;
  part_data_t bare;
  data.layers = {layer(100, {volume(volume_type_t::general, {bare}),
                             volume(volume_type_t::makeHole, {part({centred(1000)})})})};
  // A missing outline is not taken as an empty one: the failed lookup leaves doCraft as an
  // exception.
  EXPECT_THROW(MakeHole(options_with({obj_type_t::makeHole})).doCraft(data), std::out_of_range);
}

}  // namespace
}  // namespace zrslicer
