// The gap between post supports and the models.
#include <gtest/gtest.h>

#include "layer_fixture.h"
#include "polygon_test_shapes.h"
#include "zrslicer/polygon.h"
#include "zrslicer/space.h"

namespace zrslicer {
namespace {

using namespace layers;
using namespace shapes;

const Polygons& outline_of(const part_data_t& p) { return p.polys.at(part_polygon_type_t::outline); }

// Layers of 0.05 mm with the volumes of `types` in each, all empty.
slice_data_t stack_of(int count, std::vector<volume_type_t> types) {
  slice_data_t data;
  data.config.layerHeight = 0.05f;
  data.config.precision = 0.01f;
  for (int i = 0; i < count; ++i) {
    std::vector<volume_data_t> volumes;
    for (volume_type_t t : types) volumes.push_back(volume(t));
    data.layers.push_back(layer(50, std::move(volumes)));
  }
  return data;
}

void add(slice_data_t& data, int layerIndex, std::size_t volumeIndex, Path ring) {
  data.layers.at(std::size_t(layerIndex)).volumes.at(volumeIndex).parts.push_back(part({std::move(ring)}));
}

const Polygons& outline_at(const slice_data_t& data, int layerIndex, std::size_t volumeIndex, std::size_t p = 0) {
  return outline_of(data.layers.at(std::size_t(layerIndex)).volumes.at(volumeIndex).parts.at(p));
}

TEST(Space, SettingsFromTheConfiguration) {
  struct Case {
    const char* what;
    void (*tweak)(slicer_config_t&);
    int32_t space, tipTopLayers, spliceDist, maxShift;
  } cases[] = {
      {"0.05 mm layers", [](slicer_config_t& c) { c.layerHeight = 0.05f; }, 0, 12, 50, 28},
      {"45 degrees", [](slicer_config_t& c) {
         c.layerHeight = 0.05f;
         c.supportSpace.maxSpaceAngle = 45;
         c.supportSpace.space = 0.1f;
       }, 100, 12, 50, 50},
      // 0.6 / 0.18 = 3.33 layers.
      {"defaults", [](slicer_config_t&) {}, 0, 3, 50, 103},
      {"dimension offset", [](slicer_config_t& c) {
         c.dimension.enable = true;
         c.dimension.outerOfs = 0.2f;
       }, 0, 3, -150, 103},
      {"dimension off", [](slicer_config_t& c) { c.dimension.outerOfs = 0.2f; }, 0, 3, 50, 103},
  };
  for (const Case& c : cases) {
    slicer_config_t config;
    c.tweak(config);
    Space s;
    s.init_vals(config);
    EXPECT_EQ(s.space_dist(), c.space) << c.what;
    EXPECT_EQ(s.marks().tip_top_layers(), c.tipTopLayers) << c.what;
    EXPECT_EQ(s.marks().splice_dist(), c.spliceDist) << c.what;
    EXPECT_EQ(s.cones().max_shift(), c.maxShift) << c.what;
  }
}

// Volumes: 0 model, 1 support bodies, 2 bottoms, 3 a dental die.
slice_data_t bodies_and_bottoms() {
  slice_data_t data = stack_of(3, {volume_type_t::general, volume_type_t::postSupport,
                                   volume_type_t::postSupportBottom, volume_type_t::dentalDie});
  for (int i = 0; i < 3; ++i) {
    add(data, i, 0, centred(i == 2 ? 12000 : 10000));  // the model widens in layer 2
    add(data, i, 1, rect(4000, -1000, 8000, 1000));
    add(data, i, 3, rect(-2000, 6000, 2000, 9000));
  }
  // Bottoms: on the platform, on the model below, and beside the model below.
  add(data, 0, 2, rect(-8000, -1000, -4000, 1000));
  add(data, 2, 2, rect(-5500, -1000, -4000, 1000));
  add(data, 2, 2, rect(5500, 3000, 7000, 4000));
  return data;
}

TEST(Space, ZeroSpaceChangesNothing) {
  slice_data_t data = bodies_and_bottoms();
  const slice_data_t before = data;
  testing::internal::CaptureStdout();
  Space().doCraft(data);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  for (std::size_t i = 0; i < data.layers.size(); ++i)
    for (std::size_t v = 0; v < data.layers[i].volumes.size(); ++v) {
      const std::vector<part_data_t>& a = data.layers[i].volumes[v].parts;
      const std::vector<part_data_t>& b = before.layers[i].volumes[v].parts;
      ASSERT_EQ(a.size(), b.size());
      for (std::size_t p = 0; p < a.size(); ++p) {
        EXPECT_EQ(a[p].polys, b[p].polys);
        EXPECT_EQ(a[p].flag, 0);
      }
    }
}

TEST(Space, SupportsLoseTheGrownModelWhileLayerZeroBottomsStayWhole) {
  slice_data_t data = bodies_and_bottoms();
  data.config.supportSpace.space = 0.1f;
  // A flag some other step left on a body does not keep it whole.
  data.layers[1].volumes[1].parts[0].flag = 1;
  Space().doCraft(data);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    // The model grown by 100 µm (by 6100 in layer 2) comes out of the bodies.
    const int64_t edge = i == 2 ? 6100 : 5100;
    EXPECT_EQ(Polygon::aabb(outline_at(data, i, 1)), AABB2i(edge, -1000, 8000, 1000));
    EXPECT_DOUBLE_EQ(Polygon::area(outline_at(data, i, 1)), double(8000 - edge) * 2000.0);
    // The dental die is neither cut nor an obstacle.
    EXPECT_EQ(outline_at(data, i, 3), Polygons{rect(-2000, 6000, 2000, 9000)});
  }
  // On the platform: whole, though it overlaps the model.
  EXPECT_EQ(outline_at(data, 0, 2), Polygons{rect(-8000, -1000, -4000, 1000)});
  EXPECT_EQ(data.layers[0].volumes[2].parts[0].flag, 2);
  // Standing on the model of layer 1: whole.
  EXPECT_EQ(outline_at(data, 2, 2, 0), Polygons{rect(-5500, -1000, -4000, 1000)});
  EXPECT_EQ(data.layers[2].volumes[2].parts[0].flag, 2);
  // 500 µm beside the model below: cut like any support.
  EXPECT_EQ(data.layers[2].volumes[2].parts[1].flag, 0);
  EXPECT_EQ(Polygon::aabb(outline_at(data, 2, 2, 1)), AABB2i(6100, 3000, 7000, 4000));
}

TEST(Space, SupportInsideTheGrownModelIsRemoved) {
  slice_data_t data = stack_of(1, {volume_type_t::general, volume_type_t::postSupport});
  add(data, 0, 0, centred(10000));
  add(data, 0, 1, rect(5050, 0, 6000, 1000));
  add(data, 0, 1, rect(4000, 0, 5050, 1000));
  data.config.supportSpace.space = 1.f;
  Space().doCraft(data);
  EXPECT_TRUE(data.layers[0].volumes[1].parts.empty());
}

// Volumes: 0 model, 1 tips. A tip column of 1 mm beside a wall 60 µm off,
// from layer 3 to its top in layer 14; with `overhang` the model goes on
// over the tip from layer 15.
slice_data_t tip_beside_wall(bool overhang) {
  slice_data_t data = stack_of(20, {volume_type_t::general, volume_type_t::postSupportTip});
  data.config.supportSpace.space = 0.3f;
  data.config.supportSpace.maxSpaceAngle = 45;  // 50 µm per layer
  for (int i = 0; i < 20; ++i) add(data, i, 0, overhang && i >= 15 ? rect(-5000, -5000, 2000, 5000) : rect(560, -5000, 2000, 5000));
  for (int i = 3; i <= 14; ++i) add(data, i, 1, centred(1000));
  return data;
}

TEST(Space, TipTopUnderAModelStaysWholeAndItsConeShrinksDownwards) {
  slice_data_t data = tip_beside_wall(true);
  Space().doCraft(data);
  // The top touches the model above it: kept whole.
  EXPECT_EQ(data.layers[14].volumes[1].parts[0].flag, 1);
  EXPECT_EQ(outline_at(data, 14, 1), Polygons{centred(1000)});
  // Below it the wall is 60 µm away, beyond the 50 µm splice distance: the
  // marks go, and only the cone under the top is kept from the 300 µm gap.
  for (int i = 3; i <= 13; ++i) {
    SCOPED_TRACE(i);
    const part_data_t& p = data.layers[std::size_t(i)].volumes[1].parts.at(0);
    EXPECT_EQ(p.flag, 0);
    const int64_t cone = 500 - 50 * (14 - i);  // half side of the mask
    if (cone > 0) {
      ASSERT_EQ(p.polys.count(part_polygon_type_t::mask), 1u);
      EXPECT_EQ(Polygon::aabb(p.polys.at(part_polygon_type_t::mask)), AABB2i(-cone, -cone, cone, cone));
    }
    const double kept = cone > 260 ? double(cone - 260) * double(2 * cone) : 0.0;
    EXPECT_DOUBLE_EQ(Polygon::area(outline_of(p)), 760.0 * 1000.0 + kept);
  }
}

TEST(Space, TipEndingInTheAirIsCutLikeAnySupport) {
  slice_data_t data = tip_beside_wall(false);
  Space().doCraft(data);
  for (int i = 3; i <= 14; ++i) {
    const part_data_t& p = data.layers[std::size_t(i)].volumes[1].parts.at(0);
    EXPECT_EQ(p.flag, 0) << i;
    EXPECT_EQ(p.polys.count(part_polygon_type_t::mask), 0u) << i;
    EXPECT_DOUBLE_EQ(Polygon::area(outline_of(p)), 760.0 * 1000.0) << i;
  }
}

TEST(Space, TipMarksReachTipTopHeightDown) {
  // The same tip, but with the wall touching it: every mark within the top's
  // 12 layers survives the splice test, the layers below are not reached.
  slice_data_t data = tip_beside_wall(true);
  for (int i = 0; i < 15; ++i) data.layers[std::size_t(i)].volumes[0].parts[0] = part({rect(520, -5000, 2000, 5000)});
  for (int i = 0; i <= 2; ++i) add(data, i, 1, centred(1000));
  Space().doCraft(data);
  for (int i = 0; i <= 14; ++i) EXPECT_EQ(data.layers[std::size_t(i)].volumes[1].parts.at(0).flag, i >= 3 ? 1 : 0) << i;
  EXPECT_EQ(outline_at(data, 3, 1), Polygons{centred(1000)});
}

TEST(Space, NegativeSpliceDistanceKeepsOnlyTheTopLayerAndFloorMarks) {
  slice_data_t data = stack_of(3, {volume_type_t::general, volume_type_t::postSupportTip, volume_type_t::postSupportBottom});
  data.config.supportSpace.space = 0.1f;
  data.config.dimension.enable = true;
  data.config.dimension.outerOfs = 0.2f;
  for (int i = 0; i < 3; ++i) {
    add(data, i, 0, centred(10000));
    add(data, i, 1, rect(4000, -500, 6000, 500));
    add(data, i, 2, rect(-6000, -500, -4000, 500));
  }
  Space().doCraft(data);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(data.layers[std::size_t(i)].volumes[1].parts.at(0).flag, i == 2 ? 1 : 0) << i;
    EXPECT_EQ(data.layers[std::size_t(i)].volumes[2].parts.at(0).flag, i == 0 ? 2 : 0) << i;
  }
}

}  // namespace
}  // namespace zrslicer
