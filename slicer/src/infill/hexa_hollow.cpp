/*
 * Computes the region of one part in one layer that can be hollowed out, with hexagonal walls left
 * standing in it. gen_heax_hollow first gets the solid-free interior from gen_sparse_interior,
 * which starts with the part's inner shell and cuts it by the shells of nearby layers through
 * intersect_layer_volume. What survives is then intersected with the cells of the hexagon mask.
 * init_vals must run first, since it sets the limits and builds the mask.
 */
#include "zrslicer/hexa_hollow.h"

#include <algorithm>

#include "zrslicer/polygon.h"

namespace zrslicer {

void HexaHollow::init_vals(bool hollowTouchPlat, int32_t topSolidCnt, int32_t bottomSolidCnt, int32_t wallWidth,
                           float density, int32_t zStep, int32_t precision, int32_t minArea) {
  m_hollowTouchPlat = hollowTouchPlat;
  m_topSolidCnt = topSolidCnt;
  m_bottomSolidCnt = bottomSolidCnt;
  m_density = density;
  m_zStep = zStep;
  m_tolerance = precision;
  m_minArea = minArea;
  m_hexaMask.init_vals(wallWidth, density);
}

// The cells lie on a lattice anchored at `centre`, so layers given the same centre get walls that
// stand on top of each other.
Polygons HexaHollow::gen_heax_hollow(const slice_data_t& data, const IntPoint& centre, std::size_t volume,
                                     std::size_t layer, std::size_t part) const {
  Polygons interior = gen_sparse_interior(data, volume, layer, part, m_topSolidCnt, m_bottomSolidCnt, m_zStep,
                                          m_minArea, m_tolerance);
  if (interior.empty()) return interior;
  // Keep the walls between the cells; at (nearly) no density everything goes.
  if (m_density > 0.001f) interior = Polygon::intersect(interior, m_hexaMask.get_hexa_mask(interior, centre));
  Polygon::removeTinyPolygon(interior, m_minArea);
  Polygon::optimizePolygons(interior, m_tolerance);
  return interior;
}

Polygons HexaHollow::gen_sparse_interior(const slice_data_t& data, std::size_t volume, std::size_t layer,
                                         std::size_t part, int32_t topCnt, int32_t bottomCnt, int32_t zStep,
                                         int32_t minArea, int32_t precision) const {
  const part_data_t& own = data.layers.at(layer).volumes.at(volume).parts.at(part);
  const auto shell = own.polys.find(part_polygon_type_t::innerShell);
  if (shell == own.polys.end() || shell->second.empty()) return {};

  Polygons interior = shell->second;
  AABB2i box = Polygon::aabb(interior);
  const int64_t r = int64_t(layer);
  const int64_t count = int64_t(data.layers.size());
  // A step of zero or less would keep the loops below from ending.
  const int64_t step = std::max<int32_t>(1, zStep);
  // `l` needs no range check for the layer: the lookup of `layer` above proves r < count, and both
  // loops stay within 0 and count - 1. The volume index has to exist in each visited layer.
  auto cutBy = [&](int64_t l) {
    intersect_layer_volume(interior, box, data.layers[std::size_t(l)].volumes.at(volume), minArea, precision);
  };
  // Floors, unless the hollow may open onto the platform in this layer.
  if (r >= bottomCnt || !m_hollowTouchPlat)
    for (int64_t l = std::max<int64_t>(0, r - bottomCnt); l < r && !interior.empty(); l += step) cutBy(l);
  // Ceilings in every layer: a model that ends within the bottom layers
  // still keeps its top closed.
  for (int64_t l = std::min(count, r + topCnt) - 1; l > r && !interior.empty(); l -= step) cutBy(l);
  return interior;
}

// Shrinks `polys` to what also lies within the inner shells of `other`, and keeps `box` equal to
// the bounds of the result, since the next call uses it to pass over parts too far away to matter.
void HexaHollow::intersect_layer_volume(Polygons& polys, AABB2i& box, const volume_data_t& other, int32_t minArea,
                                        int32_t precision) const {
  Polygons shells;
  for (const part_data_t& part : other.parts) {
    const auto shell = part.polys.find(part_polygon_type_t::innerShell);
    if (shell == part.polys.end() || !Polygon::aabb(shell->second).overlaps(box)) continue;
    shells.insert(shells.end(), shell->second.begin(), shell->second.end());
  }
  // Nothing overlaps in that layer, so nothing can stay hollow; the empty result also ends the
  // caller's loops.
  if (shells.empty()) {
    polys.clear();
    box = AABB2i();
    return;
  }
  polys = Polygon::intersect(polys, shells);
  // Dropping scraps after each cut can empty the region early and spare the remaining layers.
  Polygon::removeTinyPolygon(polys, minArea);
  Polygon::optimizePolygons(polys, precision);
  box = Polygon::aabb(polys);
}

}  // namespace zrslicer
