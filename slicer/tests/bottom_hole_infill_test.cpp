// Honeycomb in the holes of a model's lowest layers.
#include <gtest/gtest.h>

#include <stdexcept>
#include <utility>
#include <vector>

#include "infill_fixture.h"
#include "zrslicer/bottom_hole_infill.h"

namespace zrslicer {
namespace {

using namespace infill_fixture;
using shapes::centred;
using shapes::hole;

slicer_config_t holes_config(float density = 0.5f) {
  slicer_config_t config;
  config.layerHeight = 0.05f;
  config.bottomHoleInfill.enable = true;
  config.bottomHoleInfill.density = density;
  return config;
}

// Runs the stage with any progress lines kept off the test output; the
// process-wide stage weights are left alone.
void fill(slice_data_t& data) {
  testing::internal::CaptureStdout();
  try {
    BottomHoleInfill().doCraft(data);
  } catch (...) {
    testing::internal::GetCapturedStdout();
    throw;
  }
  testing::internal::GetCapturedStdout();
}

// A 40 mm plate with a 20 mm square bore.
const Polygons kPlate{centred(40000), hole(20000)};
constexpr double kPlateArea = 1600e6 - 400e6;
constexpr double kBoreArea = 400e6;

TEST(BottomHoleInfill, CoverageLeavesLessThanAQuarterSquareMillimetreOpen) {
  struct case_t {
    const char* what;
    Polygons below;
    Path hole;
    bool covered;
  };
  const case_t cases[] = {
      {"nothing below", {}, centred(10000), false},
      {"all below", {centred(20000)}, centred(10000), true},
      {"small hole over nothing", {}, centred(490), true},
      {"0.2 mm² left open", {shapes::rect(-5000, -5000, 4980, 5000)}, centred(10000), true},
      {"0.3 mm² left open", {shapes::rect(-5000, -5000, 4970, 5000)}, centred(10000), false},
  };
  for (const case_t& c : cases) EXPECT_EQ(BottomHoleInfill::is_covered(c.below, c.hole), c.covered) << c.what;
}

TEST(BottomHoleInfill, HoleOfTheFirstLayerBecomesALattice) {
  slice_data_t data = stack(holes_config(), 30, column(kPlate));
  fill(data);
  BottomHoleInfill stage;
  stage.init_vals(data.config);
  for (std::size_t i = 0; i < 30; ++i) {
    SCOPED_TRACE(i);
    const Polygons& outline = outline_of(data, i);
    if (i >= 10) {
      EXPECT_EQ(outline, kPlate);
      continue;
    }
    // The bore is filled with walls taking about half its area; the first
    // layer lies over nothing, the others over the walls below.
    const double walls = Polygon::area(outline) - kPlateArea;
    EXPECT_NEAR(walls / kBoreArea, 0.5, 0.1);
    EXPECT_GT(outline.size(), 5u);
    // The plate itself is kept whole.
    EXPECT_EQ(Polygon::area(Polygon::difference(kPlate, outline)), 0.0);
  }
  // The cells stand on each other from layer to layer.
  EXPECT_EQ(outline_of(data, 1), outline_of(data, 0));
  EXPECT_EQ(outline_of(data, 9), outline_of(data, 0));
}

TEST(BottomHoleInfill, HoleOverMaterialBelowStaysOpen) {
  // Solid for three layers, then the bore opens.
  slice_data_t data = stack(holes_config(), 20, [](int i) { return i < 3 ? Polygons{centred(40000)} : kPlate; });
  const slice_data_t before = data;
  fill(data);
  for (std::size_t i = 0; i < 20; ++i) EXPECT_EQ(outline_of(data, i), outline_of(before, i)) << i;
}

TEST(BottomHoleInfill, HoleOnlyPartlyOverMaterialGetsTheLattice) {
  // The bore's lower layers are open only over a 10 mm × 20 mm strip.
  slice_data_t data = stack(holes_config(), 20, [](int i) {
    return i < 3 ? Polygons{centred(40000), shapes::reversed(shapes::rect(-10000, -10000, 0, 10000))} : kPlate;
  });
  const slice_data_t before = data;
  fill(data);
  EXPECT_GT(Polygon::area(outline_of(data, 0)), Polygon::area(outline_of(before, 0)));
  // Over the lattice of the strip, the wider bore is open by more than the
  // rest that counts as covered.
  EXPECT_GT(Polygon::area(outline_of(data, 3)), kPlateArea);
}

TEST(BottomHoleInfill, TreatsTheLayerCountFromTheModelsFirstLayer) {
  struct case_t {
    int firstLayer, layerCnt, layers;
  };
  const case_t cases[] = {{30, 10, 60}, {0, 50, 20}, {5, 1, 10}};
  for (const case_t& c : cases) {
    SCOPED_TRACE(testing::Message() << c.firstLayer << " " << c.layerCnt);
    slicer_config_t config = holes_config();
    config.bottomHoleInfill.layerCnt = c.layerCnt;
    const int first = c.firstLayer;
    slice_data_t data = stack(config, c.layers, [first](int i) { return i < first ? Polygons{} : kPlate; });
    fill(data);
    EXPECT_EQ(BottomHoleInfill::get_proc_begin_layer(data, 0), std::size_t(first));
    for (int i = first; i < c.layers; ++i) {
      const bool treated = i < first + c.layerCnt;
      EXPECT_EQ(outline_of(data, std::size_t(i)) != kPlate, treated) << i;
    }
  }
}

TEST(BottomHoleInfill, OnlyGeneralAndDentalDieModelsAreTreated) {
  const volume_type_t types[] = {volume_type_t::postSupport, volume_type_t::postSupportTip, volume_type_t::general,
                                 volume_type_t::makeHole, volume_type_t::dentalDie, volume_type_t::raft};
  slice_data_t data = stack(holes_config(), 12);
  for (const volume_type_t type : types) add_model(data, column(kPlate), type);
  EXPECT_EQ(BottomHoleInfill::get_proc_volume_cnt(data), 2);
  fill(data);
  for (std::size_t k = 0; k < 6; ++k) {
    const bool model = types[k] == volume_type_t::general || types[k] == volume_type_t::dentalDie;
    EXPECT_EQ(outline_of(data, 0, k) != kPlate, model) << k;
  }
}

TEST(BottomHoleInfill, ModelWithoutPartsIsSkipped) {
  slice_data_t data = stack(holes_config(), 12);
  add_model(data, [](int) { return Polygons{}; });
  add_model(data, column(kPlate));
  EXPECT_EQ(BottomHoleInfill::get_proc_begin_layer(data, 0), 12u);
  fill(data);
  EXPECT_NE(outline_of(data, 0, 1), kPlate);
}

TEST(BottomHoleInfill, DensityFromEmptyToFull) {
  // Density 0 would make the cell endless: the bore stays wholly open;
  // density 1 closes it.
  const std::pair<float, double> cases[] = {{0.f, 0.0}, {1e-6f, 0.0}, {1.f, kBoreArea}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    slice_data_t data = stack(holes_config(c.first), 5, column(kPlate));
    fill(data);
    EXPECT_EQ(Polygon::area(outline_of(data, 0)) - kPlateArea, c.second);
  }
}

TEST(BottomHoleInfill, LaterPartsOfALayerSeeEarlierOnes) {
  // Two parts in one layer: a plate, then a smaller plate with a bore lying
  // wholly on the first (as parts can when they touch). The second part's
  // bore is over material and stays open.
  slice_data_t data = stack(holes_config(), 1);
  const Polygons inner{shapes::square(-6000, -6000, 12000), hole(6000)};
  data.layers[0].volumes.push_back(layers::volume(volume_type_t::general,
                                                  {layers::part({centred(40000)}), layers::part(inner)}));
  fill(data);
  EXPECT_EQ(outline_of(data, 0, 0, 1), inner);
}

TEST(BottomHoleInfill, DisabledOrEmptyDoesNothing) {
  slicer_config_t config = holes_config();
  config.bottomHoleInfill.enable = false;
  slice_data_t data = stack(config, 5, column(kPlate));
  fill(data);
  EXPECT_EQ(outline_of(data, 0), kPlate);
  slice_data_t none = stack(holes_config(), 0);
  fill(none);
  EXPECT_TRUE(none.layers.empty());
}

TEST(BottomHoleInfill, PartWithoutOutlineEndsTheRun) {
  slice_data_t data = stack(holes_config(), 3, column(kPlate));
  data.layers[1].volumes[0].parts.emplace_back();
  EXPECT_THROW(fill(data), std::out_of_range);
}

}  // namespace
}  // namespace zrslicer
