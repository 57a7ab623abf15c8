/*
 * Cuts round holes into a raft outline, leaving out the ones that would collide with the model's
 * first layer. Each requested hole becomes a closed ring in integer micrometres, is tested against
 * that layer's parts, and is then subtracted from the caller's outline in place.
 */
#include "zrslicer/raft_holes.h"

#include <cmath>

#include "zrslicer/boost_geo.h"
#include "zrslicer/polygon.h"
#include "zrslicer/slice_data.h"

namespace zrslicer {

namespace {

constexpr int kHolePoints = 32;
constexpr double kHoleStepDeg = 360.0 / kHolePoints;
constexpr double kPi = double(3.1415927f);

}  // namespace

void RaftHoles::make_holes(Polygons& outline, const layer_data_t& firstLayer,
                           const std::vector<opt_plat_hole_t>& holes) {
  for (const Path& ring : make_hole_polys(holes))
    if (!is_intersect_layer(ring, firstLayer)) outline = Polygon::difference(outline, Polygons{ring});
}

Polygons RaftHoles::make_hole_polys(const std::vector<opt_plat_hole_t>& holes) {
  Polygons rings;
  rings.reserve(holes.size());
  for (const opt_plat_hole_t& h : holes) rings.push_back(make_hole_path(h.x, h.y, h.radius));
  return rings;
}

bool RaftHoles::is_intersect_layer(const Path& hole, const layer_data_t& layer) {
  const Polygons ring{hole};
  for (const volume_data_t& volume : layer.volumes) {
    // A ring wholly inside a makeHole part is accepted at once and later volumes are not looked
    // at. Volume order therefore matters: an overlapping part of another type met earlier has
    // already answered true.
    const bool drain = volume.type == volume_type_t::makeHole;
    for (const part_data_t& part : volume.parts) {
      const Polygons& outline = part.polys.at(part_polygon_type_t::outline);
      if (drain) {
        if (!outline.empty() && BoostGeo::is_covered_by_poly(ring, outline)) return false;
      } else if (BoostGeo::is_intersect_poly_poly(outline, ring)) {
        return true;
      }
    }
  }
  return false;
}

Path RaftHoles::make_hole_path(float x, float y, float radius) {
  Path ring;
  ring.reserve(kHolePoints);
  for (int k = 0; k < kHolePoints; ++k) {
    const double theta = double(k) * kHoleStepDeg * kPi / 180.0;
    // Millimetres become micrometres, truncated: x 10, y 5, radius 2 start at (12000, 5000).
    ring.emplace_back(int64_t((std::cos(theta) * double(radius) + double(x)) * 1000.0),
                      int64_t((std::sin(theta) * double(radius) + double(y)) * 1000.0));
  }
  return ring;
}

}  // namespace zrslicer
