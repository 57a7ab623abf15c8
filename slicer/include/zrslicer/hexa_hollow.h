#pragma once
// The area a hollowed part loses in one layer: its interior inside the
// shell, closed by solid floors and ceilings, cut into hexagonal cells.

#include <cstddef>
#include <cstdint>

#include "zrslicer/hexa_mask.h"
#include "zrslicer/polygon_types.h"
#include "zrslicer/slice_data.h"

namespace zrslicer {

class HexaHollow {
 public:
  // Counts in layers, widths and the precision in µm, the area in µm².
  void init_vals(bool hollowTouchPlat, int32_t topSolidCnt, int32_t bottomSolidCnt, int32_t wallWidth,
                 float density, int32_t zStep, int32_t precision, int32_t minArea);

  // The area to remove from part `part` of volume `volume` in layer
  // `layer`: the sparse interior less the lattice walls around `centre`.
  Polygons gen_heax_hollow(const slice_data_t& data, const IntPoint& centre, std::size_t volume,
                           std::size_t layer, std::size_t part) const;
  // The part's inner shell where it is interior in every consulted layer
  // within `bottomCnt` below and `topCnt` above (every `zStep`-th layer).
  Polygons gen_sparse_interior(const slice_data_t& data, std::size_t volume, std::size_t layer, std::size_t part,
                               int32_t topCnt, int32_t bottomCnt, int32_t zStep, int32_t minArea,
                               int32_t precision) const;
  // `polys` (with its box `box`) cut down to the inner shells of `other`,
  // another layer's record of the same volume; empty when none overlaps.
  void intersect_layer_volume(Polygons& polys, AABB2i& box, const volume_data_t& other, int32_t minArea,
                              int32_t precision) const;

  bool hollow_touch_plat() const { return m_hollowTouchPlat; }
  int32_t top_solid_cnt() const { return m_topSolidCnt; }
  int32_t bottom_solid_cnt() const { return m_bottomSolidCnt; }
  float density() const { return m_density; }
  int32_t z_step() const { return m_zStep; }
  int32_t tolerance() const { return m_tolerance; }
  int32_t min_area() const { return m_minArea; }
  const HexaMask& hexa_mask() const { return m_hexaMask; }

 private:
  bool m_hollowTouchPlat = false;
  int32_t m_topSolidCnt = 0;
  int32_t m_bottomSolidCnt = 0;
  float m_density = 0.f;
  int32_t m_zStep = 1;
  int32_t m_tolerance = 0;
  int32_t m_minArea = 0;
  HexaMask m_hexaMask;
};

}  // namespace zrslicer
