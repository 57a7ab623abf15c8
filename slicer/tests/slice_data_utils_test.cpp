/*
 * Checks the SliceUtils helpers on layers built by hand: the platform rectangle and clipping to
 * it, subtracting a layer, converting types, and reading ranges, centres and counts. The builders
 * part, volume and layer nest, so that a table row can spell out a whole layer in one expression.
 * Polygons and layer thicknesses are in µm while the print range comes back in mm, so those
 * expected figures differ by a factor of 1000. The tests share no state; each builds its own data.
 */
#include "polygon_test_shapes.h"
#include "zrslicer/polygon.h"
#include "zrslicer/slice_data.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace zrslicer {
namespace {

using namespace shapes;

// Only the outline entry is created, even when the argument is empty. That differs from a part
// without the entry: diff_layer and remove_empty_part throw on the latter.
part_data_t part(Polygons outline) {
  part_data_t p;
  p.polys[part_polygon_type_t::outline] = std::move(outline);
  return p;
}

volume_data_t volume(volume_type_t type, std::vector<part_data_t> parts = {}) {
  volume_data_t v;
  v.type = type;
  v.parts = std::move(parts);
  return v;
}

layer_data_t layer(int32_t thickness, std::vector<volume_data_t> volumes = {}) {
  layer_data_t l;
  l.thickness = thickness;
  l.volumes = std::move(volumes);
  return l;
}

// Works on its own copy, so the shape handed in by name keeps its place.
Path moved(Path p, int64_t dx, int64_t dy) {
  for (IntPoint& q : p) {
    q.X += dx;
    q.Y += dy;
  }
  return p;
}

TEST(SliceDataUtils, PlatformRectangle) {
  struct Case {
    float sizeX, sizeY;
    int64_t hx, hy;
  } cases[] = {
      {192.f, 120.f, 96000, 60000},
      {192.0004f, 120.f, 96000, 60000},  // truncated to whole µm before halving
      {100.001f, 50.003f, 50000, 25001},
      {0.f, 0.f, 0, 0},
  };
  for (const Case& c : cases) {
    config_poly2img_t cfg;
    cfg.sizeX = c.sizeX;
    cfg.sizeY = c.sizeY;
    const Polygons plat = SliceUtils::get_platform_polys(cfg);
    ASSERT_EQ(plat.size(), 1u);
    // Paths compare point by point, so the ring has to start at the lower left corner and run
    // counter-clockwise. Halves are cut to whole µm as well: 100.001 mm is 100001 µm and gives
    // 50000.
    EXPECT_EQ(plat[0], (Path{{-c.hx, -c.hy}, {c.hx, -c.hy}, {c.hx, c.hy}, {-c.hx, c.hy}})) << c.sizeX;
  }
}

TEST(SliceDataUtils, CutToPlatform) {
  const config_poly2img_t cfg;  // ±96 mm by ±60 mm
  // The first square loses what lies past x = 96000 and keeps 6000 by 10000 µm, the second lies
  // outside and vanishes, and the third stays whole with its 1e6 µm².
  Polygons polys{square(90000, 0, 10000), square(200000, 0, 1000), centred(1000)};
  SliceUtils::cut_outPlatform_poly(polys, cfg);
  EXPECT_DOUBLE_EQ(Polygon::area(polys), 6000.0 * 10000 + 1e6);
  Polygons none;
  SliceUtils::cut_outPlatform_poly(none, cfg);
  EXPECT_TRUE(none.empty());
}

TEST(SliceDataUtils, DiffLayerTable) {
  const Polygons band{rect(-20000, -1000, 20000, 1000)};  // 40 mm by 2 mm
  const Polygons block{centred(4000)};                    // crosses the band's middle
  // A distance grows the parts before they are subtracted: with 250 the 4000 µm block takes 4500
  // µm of the band's length. The near part starts at 20100 - 250 = 19850, so it bites 150 µm into
  // the band, over a height of 1000 + 2 × 250 = 1500 µm. The far part only gets to 20050, past the
  // band's end at 20000. The exact products also need the grown corners to stay square.
  struct Case {
    const char* name;
    Polygons in;
    layer_data_t layer;
    int64_t dist;
    double area;
  } cases[] = {
      {"untouched outline", band, layer(50, {volume(volume_type_t::general, {part(block)})}), 0,
       40000.0 * 2000 - 4000.0 * 2000},
      {"grown outline", band, layer(50, {volume(volume_type_t::general, {part(block)})}), 250,
       40000.0 * 2000 - 4500.0 * 2000},
      {"supports count", band, layer(50, {volume(volume_type_t::postSupport, {part(block)})}), 0,
       40000.0 * 2000 - 4000.0 * 2000},
      {"raft and make-hole never", band,
       layer(50, {volume(volume_type_t::raft, {part(block)}), volume(volume_type_t::makeHole, {part(block)})}),
       250, 40000.0 * 2000},
      // Outside the band's box but within reach of the distance.
      {"near part", band, layer(50, {volume(volume_type_t::general, {part({rect(20100, -500, 21000, 500)})})}),
       250, 40000.0 * 2000 - 150.0 * 1500},
      {"far part", band, layer(50, {volume(volume_type_t::general, {part({rect(20300, -500, 21000, 500)})})}),
       250, 40000.0 * 2000},
      {"every part of every volume", band,
       layer(50, {volume(volume_type_t::general, {part({moved(centred(2000), -10000, 0)})}),
                  volume(volume_type_t::dentalDie, {part({moved(centred(2000), 10000, 0)}), part(block)})}),
       0, 40000.0 * 2000 - 2 * 2000.0 * 2000 - 4000.0 * 2000},
      // What is left of the band's ends is 15 µm wide: below 400 µm², gone.
      {"tiny leftovers", {rect(0, 0, 1000, 10)},
       layer(50, {volume(volume_type_t::general, {part({rect(15, -100, 985, 100)})})}), 0, 0},
      {"empty input", {}, layer(50, {volume(volume_type_t::general, {part(block)})}), 250, 0},
      {"empty layer", band, layer(50), 250, 40000.0 * 2000},
      // A negative distance that closes the box leaves the input as it is.
      {"closed box", {centred(100)}, layer(50, {volume(volume_type_t::general, {part({centred(100)})})}), -50,
       100.0 * 100},
  };
  for (const Case& c : cases) {
    const Polygons out = SliceUtils::diff_layer(c.in, c.layer, c.dist);
    EXPECT_DOUBLE_EQ(Polygon::area(out), c.area) << c.name;
  }

  part_data_t noOutline;
  // With just a mask set, the part has no outline entry at all, which is an error and not an empty
  // part.
  noOutline.polys[part_polygon_type_t::mask] = block;
  EXPECT_THROW(SliceUtils::diff_layer(band, layer(50, {volume(volume_type_t::general, {noOutline})}), 0),
               std::out_of_range);
}

TEST(SliceDataUtils, PartTypeToVolumeType) {
  for (int t = 0; t <= 5; ++t)
    EXPECT_EQ(static_cast<int>(SliceUtils::partType2VolumeType(static_cast<obj_type_t>(t))), t);
  // 6 is the raft among the volume types but has no counterpart here, so it is refused like the
  // numbers far out of range.
  for (int t : {6, -1, 100}) {
    try {
      SliceUtils::partType2VolumeType(static_cast<obj_type_t>(t));
      // Reached only when nothing was thrown; an exception of another type passes the handler and
      // fails the test too.
      ADD_FAILURE() << t;
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "invalid part_type_t.");
    }
  }
}

struct Range {
  float min[3], max[3];
};

Range rangeOf(const slice_data_t& data) {
  Range r;
  // Garbage in, to see that every figure is written.
  std::fill(r.min, r.min + 3, -1.f);
  std::fill(r.max, r.max + 3, -1.f);
  SliceUtils::get_print_range(data, r.min, r.max);
  return r;
}

// The lower z is expected to be 0 in each case, so it takes no parameter.
void expectRange(const Range& r, float x0, float y0, float x1, float y1, float z1) {
  EXPECT_FLOAT_EQ(r.min[0], x0);
  EXPECT_FLOAT_EQ(r.min[1], y0);
  EXPECT_FLOAT_EQ(r.min[2], 0.f);
  EXPECT_FLOAT_EQ(r.max[0], x1);
  EXPECT_FLOAT_EQ(r.max[1], y1);
  EXPECT_FLOAT_EQ(r.max[2], z1);
}

TEST(SliceDataUtils, PrintRange) {
  slice_data_t data;
  data.raftLayers.push_back(layer(200, {volume(volume_type_t::raft, {part({rect(-30000, -20000, 30000, 20000)})})}));
  data.layers.push_back(layer(50, {volume(volume_type_t::general, {part({rect(-5000, -5000, 40000, 5000)})}),
                                   volume(volume_type_t::makeHole, {part({rect(0, 0, 1000, 25000)})})}));
  data.layers.push_back(layer(50, {volume(volume_type_t::general), volume(volume_type_t::makeHole)}));
  // The low corner comes from the raft, the right edge from the general part and the upper y from
  // the make-hole part, so all three count. The height adds up the thicknesses, the layer without
  // parts included: 200 + 50 + 50 µm is 0.3 mm.
  expectRange(rangeOf(data), -30.f, -20.f, 40.f, 25.f, 0.3f);
}

TEST(SliceDataUtils, PrintRangeOfNothingIsZero) {
  slice_data_t data;
  expectRange(rangeOf(data), 0, 0, 0, 0, 0);
  // Layers, but not a single outline point in them: still no sentinels.
  data.layers.push_back(layer(50, {volume(volume_type_t::general, {part({}), part({{}})})}));
  data.layers.push_back(layer(50));
  // The height does not depend on outlines: two layers of 50 µm still make 0.1 mm.
  expectRange(rangeOf(data), 0, 0, 0, 0, 0.1f);
}

TEST(SliceDataUtils, VolumeCentre) {
  slice_data_t data;
  part_data_t hollow = part({centred(10000)});
  hollow.polys[part_polygon_type_t::innerShell] = {rect(-3001, -2000, 0, 6001)};
  data.layers.push_back(layer(50, {volume(volume_type_t::general, {hollow}), volume(volume_type_t::general)}));
  data.layers.push_back(layer(50, {volume(volume_type_t::general, {part({square(0, 0, 20000)})}),
                                   volume(volume_type_t::general)}));
  data.layers.push_back(layer(50, {volume(volume_type_t::general), volume(volume_type_t::general)}));
  // Box -5000..20000 over the layers.
  EXPECT_EQ(SliceUtils::get_volume_center(data, 0, part_polygon_type_t::outline), IntPoint(7500, 7500));
  // Halves truncate toward zero: (-3001 + 0) / 2 = -1500.5 gives -1500.
  EXPECT_EQ(SliceUtils::get_volume_center(data, 0, part_polygon_type_t::innerShell), IntPoint(-1500, 2000));
  // A polygon type that no part has, a volume without parts and data without layers all give the
  // origin. Only an index past the volumes of a layer throws.
  EXPECT_EQ(SliceUtils::get_volume_center(data, 0, part_polygon_type_t::mask), IntPoint(0, 0));
  EXPECT_EQ(SliceUtils::get_volume_center(data, 1, part_polygon_type_t::outline), IntPoint(0, 0));
  EXPECT_EQ(SliceUtils::get_volume_center(slice_data_t(), 0, part_polygon_type_t::outline), IntPoint(0, 0));
  EXPECT_THROW(SliceUtils::get_volume_center(data, 2, part_polygon_type_t::outline), std::out_of_range);
}

TEST(SliceDataUtils, VolumeCount) {
  slice_data_t data;
  // Without layers there is no first layer to look at, and the answer is 0 rather than an error.
  EXPECT_EQ(SliceUtils::get_volume_count(data, volume_type_t::general), 0);
  data.layers.push_back(layer(50, {volume(volume_type_t::dentalDie), volume(volume_type_t::general),
                                   volume(volume_type_t::dentalDie)}));
  data.layers.push_back(layer(50, {volume(volume_type_t::dentalDie), volume(volume_type_t::general),
                                   volume(volume_type_t::dentalDie), volume(volume_type_t::raft)}));
  EXPECT_EQ(SliceUtils::get_volume_count(data, volume_type_t::dentalDie), 2);
  EXPECT_EQ(SliceUtils::get_volume_count(data, volume_type_t::general), 1);
  EXPECT_EQ(SliceUtils::get_volume_count(data, volume_type_t::raft), 0);  // only the first layer counts
}

TEST(SliceDataUtils, RemoveEmptyParts) {
  volume_data_t v = volume(volume_type_t::general, {part({}), part({square(0, 0, 10)}), part({}),
                                                    part({square(0, 0, 20)})});
  // The flag marks the first part that survives, so the checks below see that the order is kept
  // and that a part's other fields move along with it.
  v.parts[1].flag = 2;
  SliceUtils::remove_empty_part(v);
  ASSERT_EQ(v.parts.size(), 2u);
  EXPECT_EQ(v.parts[0].flag, 2);
  EXPECT_EQ(Polygon::area(v.parts[0].polys.at(part_polygon_type_t::outline)), 100);
  EXPECT_EQ(Polygon::area(v.parts[1].polys.at(part_polygon_type_t::outline)), 400);

  // The removable part stands in front of the one that causes the throw. A size of 2 afterwards
  // shows that nothing had been taken out by then.
  volume_data_t broken = volume(volume_type_t::general, {part({}), part_data_t()});
  EXPECT_THROW(SliceUtils::remove_empty_part(broken), std::out_of_range);
  EXPECT_EQ(broken.parts.size(), 2u);
}

}  // namespace
}  // namespace zrslicer
